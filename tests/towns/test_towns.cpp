/*
 * Checks the lookup of towns by position and by name, the parsing of the town table, and the texts
 * and country tally built on it. The position tests compare the lookup under test with a plain
 * search of the whole table, and with a fixed answer where the row gives one. Many expected values
 * come from the shipped town data, so a new version of that data can change them. The first test
 * loads the table and the names, and the later ones work on that same shared data.
 */
#include "geo/distance.h"
#include "towns/towns.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>

// The shipped towns: the nearest of a point as a search of every town finds
// it, and a town found by its name.
class TestTowns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nearest_data();
    void nearest();
    void named_data();
    void named();
    void table();
    void countryOfMost();
};

namespace {

// The town that names a point within withinM by a look at every town.
const towns::Town* everyTown(double latitude, double longitude, double withinM)
{
    // Null stands for no town in reach. Until a town is accepted bestRank means nothing, which is
    // why the comparison below tests best first.
    const towns::Town* best = nullptr;
    towns::TownRank bestRank;
    const std::vector<towns::Town>& all = towns::Towns::shipped().all();
    for (size_t index = 0; index < all.size(); ++index) {
        const towns::Town& town = all[index];
        const double distance =
            geo::getDistance(latitude, longitude, town.latitude, town.longitude);
        // A town exactly withinM away still counts.
        if (distance > withinM)
            continue;
        // The choice goes by rank and not by distance alone. The index in the table is part of
        // what the rank is made from, so it has to be the position in all().
        const towns::TownRank rank = towns::townRank(town, distance, int(index));
        if (!best || rank < bestRank) {
            best = &town;
            bestRank = rank;
        }
    }
    return best;
}

// Turns a result into text, so that a failed comparison shows town names instead of two pointers.
QString described(const towns::Town* town)
{
    return town ? town->name + QStringLiteral(", ") + town->country : QStringLiteral("none");
}

} // namespace

// Qt Test runs this before the other tests and skips them if it fails. The two times are only
// logged; no limit is checked.
void TestTowns::initTestCase()
{
    QElapsedTimer timer;
    timer.start();
    QVERIFY(towns::Towns::shipped().all().size() > 130000);
    qInfo("towns read in %lld ms", timer.elapsed());
    timer.restart();
    QVERIFY(!towns::townsNamed(QStringLiteral("Berlin")).empty());
    qInfo("names folded in %lld ms", timer.elapsed());
}

void TestTowns::nearest_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("withinM");
    QTest::addColumn<QString>("town"); // "none" where none is near
    const double near = towns::nearDistanceM;
    QTest::newRow("a city centre") << 52.5163 << 13.3777 << near << "Berlin, DE";
    QTest::newRow("a town centre") << 52.4009 << 13.0591 << near << "Potsdam, DE";
    // In the city, nearer the middle of a village beyond its edge.
    QTest::newRow("a city's outer street") << 48.278225 << 16.290244 << near << "Vienna, AT";
    // About 4 km from the point of the row before, yet the smaller town has to win here.
    QTest::newRow("a town beside a city") << 48.3053 << 16.3253 << near << "Klosterneuburg, AT";
    // A null QString means that the row fixes no answer: nearest() then only compares with the
    // full search. It differs from "none", which demands that nothing is found.
    QTest::newRow("between two towns") << 52.46 << 13.23 << near << QString();
    QTest::newRow("on a cell's edge") << 48.0 << 11.0 << near << QString();
    QTest::newRow("west of the prime meridian") << 51.5 << -0.0001 << near << QString();
    QTest::newRow("at sea, far from any town") << 0.0 << -30.0 << near << "none";
    QTest::newRow("in a desert") << 21.0 << 16.0 << near << "none";
    // Labasa lies at 179.36 degrees east; the point 70 km away, across the
    // date line.
    QTest::newRow("near the date line, across it") << -16.43 << -179.99 << 100000.0 << "Labasa, FJ";
    QTest::newRow("near the date line, west") << 65.0 << 179.999 << 300000.0 << QString();
    // The same point as two rows earlier with the usual radius, so Labasa is now out of reach.
    QTest::newRow("near the date line, none") << -16.43 << -179.99 << near << "none";
    QTest::newRow("in the far north") << 78.2 << 15.5 << near << "Longyearbyen, SJ";
    // From 89.9 degrees down to about 78.2 degrees is some 1300 km, inside the 1500 km asked for.
    // So close to the pole the circle takes in every longitude, and the 100 degrees given here
    // must not matter.
    QTest::newRow("near the north pole") << 89.9 << 100.0 << 1500000.0 << "Longyearbyen, SJ";
    QTest::newRow("at the north pole") << 90.0 << 0.0 << near << "none";
    QTest::newRow("near the south pole") << -89.95 << -45.0 << 1500000.0 << "McMurdo Station, AQ";
    QTest::newRow("a wide circle") << 45.0 << 7.0 << 2000000.0 << QString();
}

// Compares the lookup with everyTown() twice: as text first for a readable failure, then as
// pointers, because two different towns can share a name and a country.
void TestTowns::nearest()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, withinM);
    QFETCH(QString, town);
    const towns::Town* found = towns::Towns::shipped().nearest(latitude, longitude, withinM);
    QCOMPARE(described(found), described(everyTown(latitude, longitude, withinM)));
    QCOMPARE(found, everyTown(latitude, longitude, withinM));
    if (!town.isNull())
        QCOMPARE(described(found), town);
    // nearestTown() takes no radius, so it can only be compared in rows that use nearDistanceM.
    if (withinM == towns::nearDistanceM)
        QCOMPARE(towns::nearestTown(latitude, longitude), found);
}

void TestTowns::named_data()
{
    QTest::addColumn<QString>("text");
    // The towns found, biggest first: "name, region, country".
    QTest::addColumn<QStringList>("found");
    const QStringList zurich{"Zürich, ZH, CH"};
    QTest::newRow("exact") << "Zürich" << zurich;
    QTest::newRow("lower case") << "zürich" << zurich;
    QTest::newRow("upper case") << "ZÜRICH" << zurich;
    QTest::newRow("without the accent") << "Zurich" << zurich;
    QTest::newRow("spaces around") << "  zurich " << zurich;
    // Ł has no Unicode decomposition into L and an accent, so dropping combining marks alone would
    // not make this row pass.
    QTest::newRow("accents and a letter of its own") << "Lodz" << QStringList{"Łódź, 74, PL"};
    QTest::newRow("decomposed") << QString("Zu\u0308rich") << zurich;
    QTest::newRow("ambiguous") << "Potsdam" << QStringList{"Potsdam, 11, DE", "Potsdam, NY, US"};
    QTest::newRow("with the country") << "potsdam, us" << QStringList{"Potsdam, NY, US"};
    QTest::newRow("with the region") << "Springfield, IL, US"
                                     << QStringList{"Springfield, IL, US"};
    QTest::newRow("a country without it") << "Potsdam, FR" << QStringList{};
    QTest::newRow("no such town") << "Nowhereville" << QStringList{};
    QTest::newRow("part of a name") << "Potsda" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

// Comparing whole lists checks the order and the number of the towns as well as their names.
void TestTowns::named()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QStringList got;
    for (const towns::Town* town : towns::townsNamed(text))
        got << QStringList{town->name, town->region, town->country}.join(QStringLiteral(", "));
    QCOMPARE(got, found);
}

void TestTowns::table()
{
    // Lines that are no town are skipped; an empty region and population
    // are allowed.
    const std::vector<towns::Town> read = towns::Towns::parse(
        "name\tcountry\tregion\tlatitude\tlongitude\tpopulation\n"
        "Alpha\tDE\t11\t52.5\t13.4\t1000\n"
        "Beta\tAQ\t\t-77.846\t166.676\t\n"
        "Gamma\tDE\t11\t95\t13.4\t1000\n"
        "Delta\tDE\t11\t52.5\n"
        "\n"
        "Epsilon\tDE\t11\tx\t13.4\t1000");
    // Alpha and Beta remain. Gamma's latitude of 95 is beyond 90, Delta ends after four columns,
    // and Epsilon's latitude is no number.
    QCOMPARE(read.size(), size_t(2));
    QCOMPARE(read[0].name, QStringLiteral("Alpha"));
    QCOMPARE(read[0].population, 1000);
    QCOMPARE(read[1].region, QString());
    QCOMPARE(read[1].longitude, 166.676);
    QCOMPARE(read[1].population, 0);

    // A town's reach for its visits grows with its people.
    towns::Town village;
    village.population = 1200;
    towns::Town city = village;
    city.population = 145292;
    towns::Town metropolis = village;
    metropolis.population = 3426354;
    // The radius grows far more slowly than the population: the city has 121 times the people of
    // the village but 4.8 times its radius.
    QCOMPARE(towns::townRadiusM(village), 1000.0);
    QCOMPARE(towns::townRadiusM(city), 4800.0);
    QCOMPARE(towns::townRadiusM(metropolis), 20000.0);
    QCOMPARE(towns::townChoice(*towns::townsNamed("Potsdam, DE").front()),
             QStringLiteral("Potsdam, 11, DE, 145292 people"));
}

void TestTowns::countryOfMost()
{
    // The country is told only for a town abroad.
    const towns::Town& potsdam = *towns::townsNamed("Potsdam, DE").front();
    // The reference is to the town itself and not to the temporary list that townsNamed()
    // returned, so the town has to outlive that list.
    QCOMPARE(towns::townText(potsdam, QStringLiteral("DE")), QStringLiteral("Potsdam"));
    QCOMPARE(towns::townText(potsdam, QStringLiteral("AT")), QStringLiteral("Potsdam, DE"));
    QCOMPARE(towns::townText(potsdam, QString()), QStringLiteral("Potsdam"));
    QCOMPARE(towns::townTextAt(0, -30, QStringLiteral("DE")), QString());

    // The most time, not the most places.
    towns::CountryTally tally;
    QCOMPARE(tally.most(), QString());
    tally.add(52.52, 13.405, 10);  // Berlin
    tally.add(47.8, 13.04, 4);     // Salzburg
    tally.add(47.81, 13.05, 4);
    tally.add(0, -30, 100);        // at sea: no country
    // Germany has 10 against Austria's 4 + 4 = 8, although Austria has more places. The 100 at sea
    // count for no country.
    QCOMPARE(tally.most(), QStringLiteral("DE"));
    tally.add(48.2, 16.37, 3);     // Vienna
    // Vienna's 3 lift Austria to 11 against 10. The tally can be read in between and added to
    // afterwards.
    QCOMPARE(tally.most(), QStringLiteral("AT"));
}

// The tests need no GUI, so a core application is enough. The moc file has to be included because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTowns)
#include "test_towns.moc"
