// The files the programs write for themselves (the cache's day indexes and
// what is kept beside them, the place names, the window's settings) never
// write into what a symbolic link at their name points at, and the cache's
// folders are the user's alone.
#include "app/viewersettings.h"
#include "historymap/historymap.h"
#include "store/history.h"
#include "store/indexcache.h"
#include "store/trackpath.h"
#include "summary/daycache.h"
#include "places/places.h"

#include "yearfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>

using store::IndexCache;

namespace {

struct stat linkStatOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// Sets the file's times two days back: a use of it as a cache entry would
// set them to now.
bool ageTwoDays(const QString& path)
{
    const timespec when{time(nullptr) - 2 * 86400, 0};
    const timespec times[2] = {when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

class TestKeptFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linkAtTheNameIsReplaced_data();
    void linkAtTheNameIsReplaced();
    void cacheFoldersAreTheUsers();

private:
    // A track file of two years, in a folder of its own.
    QString writeFixture();
    // What a run of the viewer or a command keeps of track: its day index,
    // the days of the summary, its history map; the lines of the debug log.
    QStringList runWithCache(const QString& track) const;

    std::optional<QTemporaryDir> dir_;
    QString folder_; // the cache's
};

void TestKeptFiles::init()
{
    dir_.emplace();
    QVERIFY(dir_->isValid());
    folder_ = dir_->filePath(QStringLiteral("cache/drovanta/index"));
    IndexCache::setFolder(folder_);
    IndexCache::setEnabled(true);
}

void TestKeptFiles::cleanup()
{
    IndexCache::setFolder({});
    dir_.reset();
}

QString TestKeptFiles::writeFixture()
{
    const QString folder = dir_->filePath(QStringLiteral("tracks"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/track.db");
    testsupport::writeTrack(path, testsupport::yearsOfDriving(2020, 2021));
    return path;
}

QStringList TestKeptFiles::runWithCache(const QString& track) const
{
    QStringList lines;
    const geo::Log log = [&](const QString& line) { lines << line; };
    store::History history;
    history.setLog(log);
    history.open(track);
    summary::cachedDaysOf(history.source(), QTimeZone::utc(), log);
    historymap::historyMapOf(history.source(), log);
    return lines;
}

void TestKeptFiles::linkAtTheNameIsReplaced_data()
{
    QTest::addColumn<QString>("kind");
    // The file of that kind is a link to the track file, or to a copy of
    // what it held in another folder (as good as the file it stood for).
    QTest::addColumn<bool>("toTrack");
    // The debug log of the run after, once the file was made anew (for the
    // cache's files).
    QTest::addColumn<QString>("fromCache");

    const auto rows = [](const char* kind, const QString& fromCache) {
        QTest::addRow("%s, a link to the track file", kind) << kind << true << fromCache;
        QTest::addRow("%s, a link to a copy elsewhere", kind) << kind << false << fromCache;
    };
    rows("day index", QStringLiteral("Day index of \\S+: from the cache$"));
    rows("days", QStringLiteral("^Days of the summary: [1-9]\\d* from the cache, 0 read$"));
    rows("history map", QStringLiteral("History map of \\S+: from the cache$"));
    rows("history map's cells", QStringLiteral("History map of \\S+: from the cache$"));
    rows("place names", QString());
    rows("window settings", QString());
}

// A link put at the name of a file the programs write is replaced by a file
// of their own: the file the link points at keeps its bytes and its time.
void TestKeptFiles::linkAtTheNameIsReplaced()
{
    QFETCH(QString, kind);
    QFETCH(bool, toTrack);
    QFETCH(QString, fromCache);

    const QString track = writeFixture();
    const QString config = dir_->filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(config));
    const QString places = config + QStringLiteral("/places.ini");
    const QString viewer = config + QStringLiteral("/viewer.ini");

    // The programs' own file, written once as they write it.
    QString kept;
    std::function<void()> writeAgain;
    if (kind == QLatin1String("place names")) {
        QVERIFY(places::PlaceNames(places).setName(50.1, 8.1, QStringLiteral("Bakery")));
        kept = places;
        writeAgain = [&] { QVERIFY(places::PlaceNames(places).setName(50.2, 8.2, QStringLiteral("Garage"))); };
    } else if (kind == QLatin1String("window settings")) {
        {
            app::ViewerSettings settings(viewer);
            settings.setTimeZoneName(QStringLiteral("Europe/Berlin"));
            settings.sync();
        }
        kept = viewer;
        writeAgain = [&] {
            app::ViewerSettings settings(viewer);
            settings.setLastOpenFolder(dir_->path());
            settings.sync();
        };
    } else {
        runWithCache(track);
        const QString suffix = kind == QLatin1String("day index") ? QStringLiteral(".dayindex")
                               : kind == QLatin1String("days")    ? QStringLiteral(".days-")
                               : kind == QLatin1String("history map") ? QStringLiteral(".grid")
                                                                      : QStringLiteral(".cells");
        const QStringList names = QDir(folder_).entryList(QDir::Files);
        for (const QString& name : names) {
            if (name.contains(suffix))
                kept = folder_ + QLatin1Char('/') + name;
        }
        writeAgain = [&] { runWithCache(track); };
    }
    QVERIFY2(QFileInfo(kept).isFile(), qPrintable(kept));

    QString target = track;
    if (!toTrack) {
        const QString elsewhere = dir_->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        target = elsewhere + QStringLiteral("/copy");
        QVERIFY(QFile::copy(kept, target));
    }
    QVERIFY(ageTwoDays(target));
    const QByteArray bytes = bytesOf(target);
    const struct stat before = linkStatOf(target);
    QVERIFY(QFile::remove(kept));
    QVERIFY(QFile::link(target, kept));

    writeAgain();

    QVERIFY(bytesOf(target) == bytes);
    const struct stat after = linkStatOf(target);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    const struct stat made = linkStatOf(kept);
    QVERIFY2(S_ISREG(made.st_mode), qPrintable(kept));
    QVERIFY(made.st_ino != after.st_ino);

    if (kind == QLatin1String("place names")) {
        // The names read through the link are kept with the new one.
        const places::PlaceNames names(places);
        QCOMPARE(names.nameAt(50.1, 8.1), toTrack ? QString() : QStringLiteral("Bakery"));
        QCOMPARE(names.nameAt(50.2, 8.2), QStringLiteral("Garage"));
    } else if (kind == QLatin1String("window settings")) {
        // The settings read through the link are kept with the new one.
        const app::ViewerSettings settings(viewer);
        QCOMPARE(settings.lastOpenFolder(), dir_->path());
        QCOMPARE(settings.timeZoneName(),
                 toTrack ? QString() : QStringLiteral("Europe/Berlin"));
    } else {
        // What was made anew is what the next run takes, and no piece of a
        // write is left beside it.
        const QStringList log = runWithCache(track);
        QVERIFY2(!log.filter(QRegularExpression(fromCache)).isEmpty(), qPrintable(log.join('\n')));
        for (const QString& name : QDir(folder_).entryList(QDir::Files))
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.(dayindex|days-[0-9a-f]{16}|grid|cells)$"))
                         .match(name)
                         .hasMatch(),
                     qPrintable(name));
    }
}

// Every level of the cache's folder that a run creates is the user's alone;
// a level that was there keeps its mode.
void TestKeptFiles::cacheFoldersAreTheUsers()
{
    const QString there = dir_->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(there));
    QVERIFY(QFile::setPermissions(there, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                             | QFile::ReadGroup | QFile::ExeGroup
                                             | QFile::ReadOther | QFile::ExeOther));
    IndexCache::setFolder(there + QStringLiteral("/.cache/drovanta/index"));
    runWithCache(writeFixture());

    QCOMPARE(linkStatOf(there).st_mode & 07777, mode_t(0755));
    for (const QString& level : {QStringLiteral("/.cache"), QStringLiteral("/.cache/drovanta"),
                                 QStringLiteral("/.cache/drovanta/index")}) {
        const struct stat info = linkStatOf(there + level);
        QVERIFY2(S_ISDIR(info.st_mode), qPrintable(level));
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }
    QVERIFY(!QDir(there + QStringLiteral("/.cache/drovanta/index")).isEmpty());
}

QTEST_GUILESS_MAIN(TestKeptFiles)
#include "test_keptfiles.moc"
