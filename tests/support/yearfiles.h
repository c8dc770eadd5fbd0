#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace testsupport {

class TrackFile;

// One fix of a history fixture.
struct HistoryFix {
    qint64 stamp = 0;
    double speedMS = 0;
    double latitude = 0;
    double longitude = 0;
};

// Fixes of the years first..last as the phone records them: a June drive
// each year with a jump in it, and a New Year's Eve drive from 23:20 to 00:40
// that runs across every year boundary; ascending stamps.
std::vector<HistoryFix> yearsOfDriving(int first, int last);

// Writes fixes to a new track file at path, ids from 1 in the given order.
void writeTrack(const QString& path, const std::vector<HistoryFix>& fixes);

// Writes fixes to one file per UTC year in folder ("2019.db", ...), each
// numbering its rows from 1 as the phone does; returns the paths.
QStringList writeYearFiles(const QString& folder, const std::vector<HistoryFix>& fixes);

// The fixes as a history to open: year files in folder (folder true), else
// one file "all.db" in it. Returns the file the phone adds to (the last).
QString writeHistory(const QString& folder, const std::vector<HistoryFix>& fixes, bool asFolder);

// What the phone does every day: rows added after the others, with the
// next rowids, in one transaction.
void append(TrackFile& track, const std::vector<HistoryFix>& fixes);
void append(const QString& path, const std::vector<HistoryFix>& fixes);

// Every entry of folder with its size and modification time, one per line,
// to show that nothing in it was written or created.
QString folderListing(const QString& folder);

} // namespace testsupport
