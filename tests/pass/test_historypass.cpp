// The one walk of each file that learns the history: what the summary, the
// places and the history map take from it is what their own walks give,
// cold, warm, after a file grew or was replaced, in another zone, and after
// the walk was stopped half way.
#include "pass/historypass.h"
#include "historymap/historymap.h"
#include "places/places.h"
#include "store/errors.h"
#include "store/history.h"
#include "store/indexcache.h"
#include "summary/daycache.h"
#include "summary/summary.h"

#include "trackfile.h"
#include "yearfiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>

using testsupport::HistoryFix;

namespace {

qint64 utc(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc()).toMSecsSinceEpoch();
}

// A drive of minutes from start, a fix a second, then ten minutes parked
// with the fixes scattered round the car.
void drive(std::vector<HistoryFix>& fixes, qint64 start, int minutes, double latitude)
{
    for (int s = 0; s < minutes * 60; ++s)
        fixes.push_back({start + s * 1000LL, 14.0, latitude, 13.0 + s * 0.00018});
    const qint64 parked = start + minutes * 60 * 1000LL;
    for (int s = 0; s < 600; s += 5)
        fixes.push_back({parked + s * 1000LL, 0.3, latitude + ((s / 5) % 3 - 1) * 0.00008,
                         13.0 + minutes * 60 * 0.00018 + ((s / 5) % 2) * 0.0001});
}

std::vector<HistoryFix> history()
{
    // Three years with a New Year's Eve drive across each turn of the year,
    // commuting days, and a drive across midnight in Berlin.
    std::vector<HistoryFix> fixes = testsupport::yearsOfDriving(2019, 2021);
    for (QDate day(2020, 3, 2); day <= QDate(2020, 3, 13); day = day.addDays(1)) {
        drive(fixes, QDateTime(day, QTime(7, 30), QTimeZone::utc()).toMSecsSinceEpoch(), 20, 52.5);
        drive(fixes, QDateTime(day, QTime(16, 30), QTimeZone::utc()).toMSecsSinceEpoch(), 20,
              52.6);
    }
    drive(fixes, utc(2021, 12, 30, 22, 50), 20, 52.4);
    std::sort(fixes.begin(), fixes.end(),
              [](const HistoryFix& a, const HistoryFix& b) { return a.stamp < b.stamp; });
    return fixes;
}

// What the views show, as the command line writes it.
QByteArray summaryCsv(const std::vector<summary::Day>& days)
{
    return summary::csvDocument(summary::addUp(days, summary::By::Day), summary::By::Day);
}

QByteArray walkedPlaces(const store::Source& source, const QTimeZone& zone)
{
    places::PlacesBuilder builder(zone);
    store::walkRange(source, store::wholeHistory(), {&builder});
    return places::placesCsv(builder.take(), zone);
}

// Stops every read once it has told of more rows than allowed.
class StopAfter final : public store::ReadObserver {
public:
    explicit StopAfter(qint64 rows)
        : allowed_(rows)
    {
    }
    void rowsRead(qint64 rows) override { read_ += rows > seen_ ? rows - seen_ : rows; seen_ = rows; }
    bool stopRequested() const override { return read_ > allowed_; }

private:
    qint64 allowed_;
    qint64 read_ = 0;
    qint64 seen_ = 0;
};

} // namespace

class TestHistoryPass : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void sameAsOwnWalks_data();
    void sameAsOwnWalks();
    void stoppedHalfWay();

private:
    QTemporaryDir dir_;
    int made_ = 0;
};

void TestHistoryPass::sameAsOwnWalks_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("learnt");   // the zone the pass learns
    QTest::addColumn<QByteArray>("asked");    // the zone the summary asks for
    QTest::addColumn<QString>("change");      // "", "grown", "replaced"
    QTest::newRow("file") << false << QByteArray("UTC") << QByteArray("UTC") << QString();
    QTest::newRow("file, Berlin") << false << QByteArray("Europe/Berlin")
                                  << QByteArray("Europe/Berlin") << QString();
    QTest::newRow("folder") << true << QByteArray("UTC") << QByteArray("UTC") << QString();
    // New Year in Berlin is an hour before the UTC files change: a day of two files.
    QTest::newRow("folder, Berlin") << true << QByteArray("Europe/Berlin")
                                    << QByteArray("Europe/Berlin") << QString();
    QTest::newRow("folder, another zone asked")
        << true << QByteArray("UTC") << QByteArray("America/New_York") << QString();
    QTest::newRow("file grown") << false << QByteArray("UTC") << QByteArray("UTC")
                                << QStringLiteral("grown");
    QTest::newRow("folder grown") << true << QByteArray("Europe/Berlin")
                                  << QByteArray("Europe/Berlin") << QStringLiteral("grown");
    QTest::newRow("file grown twice") << false << QByteArray("UTC") << QByteArray("UTC")
                                      << QStringLiteral("grown twice");
    // Rows of a time before the file's last recording gap: walked whole.
    QTest::newRow("file grown in the past") << false << QByteArray("UTC") << QByteArray("UTC")
                                            << QStringLiteral("grown in the past");
    QTest::newRow("folder, a file replaced") << true << QByteArray("UTC") << QByteArray("UTC")
                                             << QStringLiteral("replaced");
}

void TestHistoryPass::sameAsOwnWalks()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, learnt);
    QFETCH(QByteArray, asked);
    QFETCH(QString, change);
    const QTimeZone learntZone(learnt);
    const QTimeZone askedZone(asked);
    const QString root = dir_.filePath(QString::number(++made_));
    const QString tracks = root + QStringLiteral("/tracks");
    QVERIFY(QDir().mkpath(tracks));
    const std::vector<HistoryFix> fixes = history();
    const QString last = testsupport::writeHistory(tracks, fixes, folder);
    const QString opened = folder ? tracks : last;
    store::IndexCache::setFolder(root + QStringLiteral("/cache"));
    const auto cleanup = qScopeGuard([] { store::IndexCache::setFolder({}); });

    QStringList lines;
    const geo::Log log = [&lines](const QString& line) { lines << line; };
    // The pass, then what each view takes from it against its own walk.
    const auto check = [&](const char* when) {
        store::History history;
        history.open(opened);
        lines.clear();
        const historymap::HistoryMap map = pass::learnHistory(history.source(), learntZone, log);
        // A file that grew is walked only from the last time its phone slept.
        if (when == QByteArrayView("grown") || when == QByteArrayView("grown again")) {
            QVERIFY2(lines.filter(QStringLiteral("taken up for the rows added")).size() == 1,
                     qPrintable(lines.filter(QStringLiteral("History map")).join(u'\n')));
            QCOMPARE(lines.filter(QStringLiteral("not used")).size(), 0);
        }
        if (when == QByteArrayView("grown in the past"))
            QCOMPARE(lines.filter(QStringLiteral("taken up for the rows added")).size(), 0);
        // The map, its visits' index and its counts, as a walk without the
        // cache makes them.
        store::IndexCache::setFolder({});
        const historymap::HistoryMap walked = historymap::historyMapOf(history.source());
        store::IndexCache::setFolder(root + QStringLiteral("/cache"));
        QCOMPARE(map.grid.cellsAt(historymap::finestLevel),
                 walked.grid.cellsAt(historymap::finestLevel));
        QCOMPARE(map.files.size(), walked.files.size());
        for (size_t i = 0; i < map.files.size(); ++i) {
            const historymap::FileMap& kept = *map.files[i];
            const historymap::FileMap& own = *walked.files[i];
            QCOMPARE(kept.where.pairs(), own.where.pairs());
            QCOMPARE(kept.trips.size(), own.trips.size());
            QCOMPARE(kept.lastStamp, own.lastStamp);
            QCOMPARE(kept.count.rows, own.count.rows);
            QCOMPARE(kept.count.positions, own.count.positions);
            QCOMPARE(kept.count.glitches.byFault, own.count.glitches.byFault);
        }
        QCOMPARE(places::placesCsv(places::placesOf(map, askedZone), askedZone),
                 walkedPlaces(history.source(), askedZone));
        lines.clear();
        const std::vector<summary::Day> days =
            summary::cachedDaysOf(history.source(), askedZone, log);
        QCOMPARE(summaryCsv(days), summaryCsv(summary::daysOf(history.source(), askedZone)));
        const QStringList said = lines.filter(QStringLiteral("Days of the summary"));
        QCOMPARE(said.size(), 1);
        // The days the pass kept are not read again: at most the first day
        // of each later file and the days two files share.
        if (learnt == asked) {
            const QRegularExpressionMatch read =
                QRegularExpression(QStringLiteral("(\\d+) from the cache, (\\d+) read"))
                    .match(said.front());
            QVERIFY2(read.hasMatch(), qPrintable(said.front()));
            QVERIFY2(read.captured(1).toInt() > 0, when);
            // After growth, the days the new rows touch.
            const int touched = when == QByteArrayView("grown again")
                ? 2
                : QByteArrayView(when).startsWith("grown") ? 1 : 0;
            QVERIFY2(read.captured(2).toInt() <= (folder ? 4 : 0) + touched,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), said.front())));
        }
    };
    check("cold");
    check("warm");
    if (change.startsWith(QStringLiteral("grown"))) {
        std::vector<HistoryFix> more;
        if (change == QStringLiteral("grown in the past"))
            drive(more, utc(2020, 5, 5, 9), 30, 53.0);
        else
            drive(more, utc(2022, 1, 2, 9), 30, 53.0);
        testsupport::append(last, more);
        if (change == QStringLiteral("grown in the past")) {
            check("grown in the past");
        } else {
            check("grown");
        }
        if (change == QStringLiteral("grown twice")) {
            more.clear();
            drive(more, utc(2022, 1, 2, 9, 45), 10, 53.1);
            drive(more, utc(2022, 1, 3, 7), 10, 53.2);
            testsupport::append(last, more);
            check("grown again");
        }
    } else if (change == QStringLiteral("replaced")) {
        std::vector<HistoryFix> other;
        for (const HistoryFix& fix : fixes) {
            if (QDateTime::fromMSecsSinceEpoch(fix.stamp, QTimeZone::utc()).date().year() == 2021)
                other.push_back({fix.stamp, fix.speedMS, fix.latitude + 0.5, fix.longitude});
        }
        drive(other, utc(2021, 8, 1, 9), 15, 48.0);
        std::sort(other.begin(), other.end(),
                  [](const HistoryFix& a, const HistoryFix& b) { return a.stamp < b.stamp; });
        QVERIFY(QFile::remove(last));
        testsupport::writeTrack(last, other);
        check("replaced");
    }
}

void TestHistoryPass::stoppedHalfWay()
{
    // Stopped in the second file: the first file's entries are kept whole,
    // the walk goes on from there the next time, and nothing kept is damaged.
    const QString root = dir_.filePath(QStringLiteral("stopped"));
    const QString tracks = root + QStringLiteral("/tracks");
    QVERIFY(QDir().mkpath(tracks));
    const QStringList files = testsupport::writeYearFiles(tracks, history());
    QCOMPARE(files.size(), 3);
    store::IndexCache::setFolder(root + QStringLiteral("/cache"));
    const auto cleanup = qScopeGuard([] { store::IndexCache::setFolder({}); });
    const QTimeZone zone = QTimeZone::utc();

    qint64 firstFileRows = 0;
    {
        store::History first;
        first.open(files.first());
        firstFileRows = first.source().files().front()->dayIndex()->total();
    }
    QStringList lines;
    const geo::Log log = [&lines](const QString& line) { lines << line; };
    {
        store::History history;
        history.open(tracks);
        StopAfter stop(firstFileRows + 50);
        history.setObserver(&stop);
        QVERIFY_THROWS_EXCEPTION(store::Interrupted,
                                 pass::learnHistory(history.source(), zone, log));
    }
    QCOMPARE(lines.filter(QStringLiteral(": kept in the cache")).size(), 1);

    store::History history;
    history.open(tracks);
    lines.clear();
    const historymap::HistoryMap map = pass::learnHistory(history.source(), zone, log);
    QCOMPARE(lines.filter(QStringLiteral(": from the cache")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("not used")).size(), 0);
    QCOMPARE(places::placesCsv(places::placesOf(map, zone), zone),
             walkedPlaces(history.source(), zone));
    lines.clear();
    const std::vector<summary::Day> days = summary::cachedDaysOf(history.source(), zone, log);
    QCOMPARE(summaryCsv(days), summaryCsv(summary::daysOf(history.source(), zone)));
    QCOMPARE(lines.filter(QStringLiteral("not used")).size(), 0);
}

QTEST_GUILESS_MAIN(TestHistoryPass)
#include "test_historypass.moc"
