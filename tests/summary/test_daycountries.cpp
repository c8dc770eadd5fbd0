// The countries of each day, as a person who drove it would name them: a
// drive across a border counts both, a road along a border river or a fix
// that strays across the line adds none, and the day is that of the zone.
#include "countries/countries.h"
#include "countries/daycountries.h"
#include "store/history.h"
#include "summary/countrydays.h"
#include "summary/summary.h"

#include "trackfile.h"
#include "yearfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using testsupport::HistoryFix;

namespace {

struct Place {
    double latitude;
    double longitude;
};

// Salzburg and, across the Saalach, Freilassing and Teisendorf in Bavaria;
// Ried im Innkreis, some 20 km inside Austria from the Inn.
constexpr Place salzburg{47.800, 13.045};
constexpr Place teisendorf{47.850, 12.820};
constexpr Place ried{48.210, 13.490};

// A drive from a to b at 25 m/s, a fix a second, from start on.
qint64 driveTo(std::vector<HistoryFix>& fixes, qint64 start, Place a, Place b)
{
    const double metres = std::hypot((b.latitude - a.latitude) * 111195.0,
                                     (b.longitude - a.longitude) * 111195.0
                                         * std::cos(a.latitude * 3.14159265 / 180));
    const int seconds = std::max(1, int(metres / 25));
    for (int s = 0; s < seconds; ++s) {
        const double t = double(s) / seconds;
        fixes.push_back({start + s * 1000LL, 25.0, a.latitude + (b.latitude - a.latitude) * t,
                         a.longitude + (b.longitude - a.longitude) * t});
    }
    return start + seconds * 1000LL;
}

// Parked at a place for seconds from start, a fix every 5 s scattered round
// the car; the stamp after.
qint64 parkAt(std::vector<HistoryFix>& fixes, qint64 start, Place place, int seconds)
{
    for (int s = 0; s < seconds; s += 5)
        fixes.push_back({start + s * 1000LL, 0.3, place.latitude + (s % 3 - 1) * 0.00008,
                         place.longitude});
    return start + seconds * 1000LL;
}

// The Austrian border between lat 48.15 and 48.45 (the Inn and the
// Salzach below Braunau), in the order of its ring.
std::vector<Place> innBorder()
{
    const countries::Borders& borders = countries::Borders::shipped();
    const int austria = borders.indexOfCode(QStringLiteral("AT"));
    std::vector<Place> best;
    for (const auto& ring : borders.ringsOf(austria)) {
        std::vector<Place> run;
        for (const QPointF& point : ring) {
            if (point.y() > 48.15 && point.y() < 48.45 && point.x() > 12.7 && point.x() < 13.45) {
                run.push_back({point.y(), point.x()});
            } else {
                if (run.size() > best.size())
                    best = run;
                run.clear();
            }
        }
        if (run.size() > best.size())
            best = run;
    }
    return best;
}

} // namespace

class TestDayCountries : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void countriesOfDays_data();
    void countriesOfDays();

private:
    QTemporaryDir dir_;
    int made_ = 0;
};

void TestDayCountries::countriesOfDays_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("expected"); // "date countries" of each day with fixes

    QTest::newRow("one country") << "inside" << QByteArray("UTC")
                                 << QStringList{"2025-06-10 AT"};
    QTest::newRow("across a border and back")
        << "across" << QByteArray("UTC") << QStringList{"2025-06-10 AT;DE"};
    QTest::newRow("a road along a border river")
        << "along" << QByteArray("UTC") << QStringList{"2025-06-10 AT"};
    // Slubice on the Oder, which the line puts partly in Germany.
    QTest::newRow("a town on a border river")
        << "bank" << QByteArray("UTC") << QStringList{"2025-06-10 PL"};
    // Vaduz lies a kilometre from the Rhine, and Liechtenstein is 12 km
    // wide: a visit there counts all the same.
    QTest::newRow("a small country") << "small" << QByteArray("UTC")
                                     << QStringList{"2025-06-10 AT;LI"};
    // Monaco is narrower than the margin; Bordighera lies on the coast.
    QTest::newRow("a city state") << "monaco" << QByteArray("UTC")
                                  << QStringList{"2025-06-10 FR;MC"};
    QTest::newRow("along a coast") << "coast" << QByteArray("UTC")
                                   << QStringList{"2025-06-10 FR;IT"};
    // Parked there first: the day starts on the side the line gets wrong.
    QTest::newRow("a start on a border river")
        << "bank start" << QByteArray("UTC") << QStringList{"2025-06-10 PL"};
    QTest::newRow("a fix that strays across")
        << "stray" << QByteArray("UTC") << QStringList{"2025-06-10 AT"};
    // From 23:30 in Vienna's zone: Austria before midnight, Bavaria after.
    QTest::newRow("across midnight, Vienna")
        << "midnight" << QByteArray("Europe/Vienna")
        << QStringList{"2025-06-10 AT", "2025-06-11 AT;DE"};
    QTest::newRow("across midnight, UTC")
        << "midnight" << QByteArray("UTC") << QStringList{"2025-06-10 AT;DE"};
    QTest::newRow("at sea") << "sea" << QByteArray("UTC") << QStringList{"2025-06-10 "};
}

void TestDayCountries::countriesOfDays()
{
    QFETCH(QString, drive);
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, expected);

    std::vector<HistoryFix> fixes;
    const qint64 morning = testsupport::utcStamp(2025, 6, 10, 8);
    if (drive == QLatin1String("inside")) {
        driveTo(fixes, morning, ried, Place{48.30, 14.29}); // to Linz
    } else if (drive == QLatin1String("across")) {
        const qint64 there = driveTo(fixes, morning, salzburg, teisendorf);
        driveTo(fixes, there + 600000, teisendorf, salzburg);
    } else if (drive == QLatin1String("along")) {
        // The road keeps within 200 m of the line, now on one side of it,
        // now on the other: the line is drawn less sharply than that.
        const std::vector<Place> border = innBorder();
        QVERIFY2(border.size() >= 10, "no border found along the Inn");
        qint64 at = driveTo(fixes, morning, ried, border.front());
        for (size_t i = 0; i + 1 < border.size(); ++i) {
            const double side = (i % 2 ? 1 : -1) * 0.0018;
            at = driveTo(fixes, at,
                         {border[i].latitude + side, border[i].longitude + side},
                         {border[i + 1].latitude - side, border[i + 1].longitude - side});
        }
        driveTo(fixes, at, border.back(), ried);
    } else if (drive == QLatin1String("bank")) {
        const Place poland{52.36, 14.75};
        const Place slubiceEast{52.352, 14.585};
        const Place slubice{52.349, 14.563};
        qint64 at = driveTo(fixes, morning, poland, slubiceEast);
        at = driveTo(fixes, at, slubiceEast, slubice);
        // Parked for twenty minutes, the fixes scattered round the car.
        at = parkAt(fixes, at, slubice, 1200);
        at = driveTo(fixes, at, slubice, slubiceEast);
        driveTo(fixes, at, slubiceEast, poland);
    } else if (drive == QLatin1String("bank start")) {
        const Place slubice{52.340, 14.565}; // the south of Slubice, where the line is wrong
        const qint64 at = parkAt(fixes, morning, slubice, 1200);
        driveTo(fixes, at, slubice, Place{52.36, 14.75});
    } else if (drive == QLatin1String("small")) {
        const Place feldkirch{47.238, 9.598};
        const Place vaduz{47.141, 9.521};
        qint64 at = driveTo(fixes, morning, feldkirch, vaduz);
        at = parkAt(fixes, at, vaduz, 1800);
        driveTo(fixes, at, vaduz, feldkirch);
    } else if (drive == QLatin1String("monaco") || drive == QLatin1String("coast")) {
        const bool monaco = drive == QLatin1String("monaco");
        const Place from = monaco ? Place{43.703, 7.266} : Place{43.877, 7.449}; // Nice, Sospel
        // Villefranche, Menton; Monaco, Bordighera.
        const Place via = monaco ? Place{43.720, 7.360} : Place{43.776, 7.497};
        const Place to = monaco ? Place{43.7384, 7.4246} : Place{43.781, 7.664};
        qint64 at = driveTo(fixes, morning, from, via);
        at = driveTo(fixes, at, via, to);
        at = parkAt(fixes, at, to, 1800);
        at = driveTo(fixes, at, to, via);
        driveTo(fixes, at, via, from);
    } else if (drive == QLatin1String("stray")) {
        // Salzburg's west, a kilometre from the line: one fix lands 3 km
        // inside Bavaria.
        driveTo(fixes, morning, salzburg, Place{47.805, 12.99});
        fixes[fixes.size() / 2].latitude = 47.83;
        fixes[fixes.size() / 2].longitude = 12.93;
    } else if (drive == QLatin1String("midnight")) {
        const qint64 start = QDateTime(QDate(2025, 6, 10), QTime(23, 30),
                                       QTimeZone("Europe/Vienna"))
                                 .toMSecsSinceEpoch();
        // Round Salzburg for half an hour, then over the border.
        qint64 at = driveTo(fixes, start, salzburg, Place{47.75, 13.40});
        at = driveTo(fixes, at, Place{47.75, 13.40}, salzburg);
        driveTo(fixes, at, salzburg, teisendorf);
    } else if (drive == QLatin1String("sea")) {
        driveTo(fixes, morning, Place{54.5, 4.0}, Place{54.6, 4.3}); // the North Sea
    }
    const QString path = dir_.filePath(QStringLiteral("%1.db").arg(++made_));
    testsupport::writeTrack(path, fixes);

    store::History history;
    history.open(path);
    QStringList days;
    for (const summary::Day& day : summary::daysOf(history.source(), QTimeZone(zone))) {
        if (day.fixes > 0)
            days << day.day.toString(Qt::ISODate) + QLatin1Char(' ') + summary::countryCodes(day);
    }
    QCOMPARE(days, expected);
}

QTEST_GUILESS_MAIN(TestDayCountries)
#include "test_daycountries.moc"
