/*
 * Builds made-up drives, writes them as track files for tests, and lists a folder so that two
 * states of it can be compared. A vector of fixes goes either into one file or, split by UTC year,
 * into several; further fixes can then be appended to a file that exists. Writing and appending
 * each put their rows into one transaction on a TrackFile. Stamps are UTC milliseconds, so a fix
 * lands in the same year file whatever the time zone of the machine.
 */
#include "yearfiles.h"

#include "trackfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <map>

namespace testsupport {

std::vector<HistoryFix> yearsOfDriving(int first, int last)
{
    std::vector<HistoryFix> fixes;
    for (int year = first; year <= last; ++year) {
        // June: 1500 fixes a second apart, a 6 km jump after the 800th.
        for (int i = 0; i < 1500; ++i)
            fixes.push_back({utcStamp(year, 6, 10, 8) + i * 1000, double((i * 7) % 33),
                             47.0 + year % 10 * 0.1 + i * 0.0002 + (i >= 800 ? 0.05 : 0.0),
                             8.0 + i * 0.0001});
        // The last year gets no New Year's Eve drive, so no fix falls into last + 1. For 2019 to
        // 2020 that makes 1500 + 960 + 1500 = 3960 fixes.
        if (year == last)
            break;
        // New Year's Eve: every 5 s from 23:20 to 00:40, across midnight.
        const qint64 start = utcStamp(year, 12, 31, 23, 20);
        // 960 steps of 5 s are 80 minutes. Index 480 falls exactly on midnight, so each of the two
        // years gets 480 fixes of the drive.
        for (int i = 0; i < 960; ++i)
            fixes.push_back({start + i * 5000, 10.0 + i % 17, 52.0 + i * 0.0004,
                             13.0 + (year - first) * 0.5 - i * 0.0002});
    }
    return fixes;
}

void writeTrack(const QString& path, const std::vector<HistoryFix>& fixes)
{
    TrackFile track(path);
    track.exec(QStringLiteral("BEGIN"));
    qint64 id = 1;
    for (const HistoryFix& fix : fixes)
        track.add(id++, fix.stamp, fix.speedMS, fix.latitude, fix.longitude);
    track.exec(QStringLiteral("COMMIT"));
}

QString writeHistory(const QString& folder, const std::vector<HistoryFix>& fixes, bool asFolder)
{
    // With asFolder set, fixes must not be empty: constLast() needs at least one path.
    if (asFolder)
        return writeYearFiles(folder, fixes).constLast();
    const QString path = folder + QStringLiteral("/all.db");
    writeTrack(path, fixes);
    return path;
}

QStringList writeYearFiles(const QString& folder, const std::vector<HistoryFix>& fixes)
{
    std::map<int, std::vector<HistoryFix>> years;
    for (const HistoryFix& fix : fixes)
        years[QDateTime::fromMSecsSinceEpoch(fix.stamp, QTimeZone::utc()).date().year()]
            .push_back(fix);
    QStringList paths;
    // The map yields its years in ascending order, so the last path is that of the latest year,
    // which writeHistory() relies on.
    for (const auto& [year, rows] : years) {
        paths << QDir(folder).filePath(QString::number(year) + QStringLiteral(".db"));
        writeTrack(paths.back(), rows);
    }
    return paths;
}

QString folderListing(const QString& folder)
{
    QString listing;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                       | QDir::NoDotAndDotDot,
                                   QDir::Name);
    // Directories are listed as -1 because their reported size depends on the file system. Sorting
    // by name keeps two listings comparable.
    for (const QFileInfo& entry : entries)
        listing += QStringLiteral("%1 %2 %3\n")
                       .arg(entry.fileName())
                       .arg(entry.isDir() ? -1 : entry.size())
                       .arg(entry.lastModified().toMSecsSinceEpoch());
    return listing;
}

void append(TrackFile& track, const std::vector<HistoryFix>& fixes)
{
    track.exec(QStringLiteral("BEGIN"));
    // No id is given here, unlike in writeTrack(), so the rows continue the numbering of the file.
    for (const HistoryFix& fix : fixes)
        track.insert(QStringLiteral("battery, stamp, speedMS, latitude, longitude, altitude"),
                     {80, fix.stamp, fix.speedMS, fix.latitude, fix.longitude, 150.0});
    track.exec(QStringLiteral("COMMIT"));
}

void append(const QString& path, const std::vector<HistoryFix>& fixes)
{
    TrackFile track = TrackFile::existing(path);
    append(track, fixes);
}

} // namespace testsupport
