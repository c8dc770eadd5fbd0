#include "countries/countries.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

// The borders: the country of a point, through the grid, as a person
// would name it and as a look at every ring finds it.
class TestCountries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void countryAt_data();
    void countryAt();
    void everyRing_data();
    void everyRing();
    void table();
    void namesWithoutBorders();
};

namespace {

// Every country's rings, in the order of all().
using Rings = std::vector<std::vector<std::vector<QPointF>>>;

Rings ringsOf(const countries::Borders& borders)
{
    Rings rings;
    for (int country = 0; country < int(borders.all().size()); ++country)
        rings.push_back(borders.ringsOf(country));
    return rings;
}

// The country of a point by a look at every ring: the first whose rings
// hold it an odd number of times (a ray to the west crosses them so).
int byEveryRing(const Rings& rings, double latitude, double longitude)
{
    for (size_t country = 0; country < rings.size(); ++country) {
        bool inside = false;
        for (const std::vector<QPointF>& ring : rings[country]) {
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const QPointF& a = ring[j];
                const QPointF& b = ring[i];
                if ((a.y() > latitude) != (b.y() > latitude)
                    && a.x() + (latitude - a.y()) * (b.x() - a.x()) / (b.y() - a.y()) < longitude)
                    inside = !inside;
            }
        }
        if (inside)
            return int(country);
    }
    return -1;
}

QString codeOf(const countries::Borders& borders, int index)
{
    return index < 0 ? QStringLiteral("sea") : borders.all()[size_t(index)].code;
}

// Made-up countries: a square with a hole that is a country of its own,
// which has a hole of the first again (as Baarle's enclaves); a country
// cut by the date line; one round the south pole; a star with many
// edges; and a square whose edges lie on the grid's lines.
// (Off the grid's lines by a few 1e-5 degrees, but for the last.)
const char* madeUp = "# made up\n"
                     "AA\tSquare\n"
                     "3 7 1000000 0 0 1000000 -1000000 0\n"
                     "400003 400007 200000 0 0 200000 -200000 0\n"
                     "450003 450007 50000 0 0 50000 -50000 0\n"
                     "BB\tHole\n"
                     "400003 400007 200000 0 0 200000 -200000 0\n"
                     "450003 450007 50000 0 0 50000 -50000 0\n"
                     "CC\tDate line\n"
                     "17000003 -999993 999997 0 0 2000000 -999997 -500000\n"
                     "-18000000 -999993 500003 1000000 -500003 1000000\n"
                     "DD\tPole\n"
                     "-18000000 -7999993 12345678 123456 23654322 -123456 0 -1000007 -36000000 0\n"
                     "GG\tGrid\n"
                     "3000000 3000000 25000 0 0 12500 -25000 0\n";

} // namespace

void TestCountries::initTestCase()
{
    QElapsedTimer timer;
    timer.start();
    QVERIFY(countries::Borders::shipped().all().size() > 230);
    qInfo("borders read in %lld ms, %zu bytes", timer.elapsed(), countries::Borders::shipped().memoryBytes());
}

void TestCountries::countryAt_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("code"); // "sea" for none

    const auto row = [](const char* name, double latitude, double longitude, const char* code) {
        QTest::newRow(name) << latitude << longitude << QString::fromLatin1(code);
    };
    row("Vienna", 48.2082, 16.3738, "AT");
    row("Berlin", 52.5200, 13.4050, "DE");
    row("Paris", 48.8566, 2.3522, "FR");
    row("Bern", 46.9480, 7.4474, "CH");
    row("Canberra", -35.2809, 149.1300, "AU");
    row("Washington", 38.8977, -77.0365, "US");
    row("Brasilia", -15.7939, -47.8828, "BR");
    row("Nairobi", -1.2864, 36.8172, "KE");
    row("Tokyo", 35.6895, 139.6917, "JP");
    row("Vienna, a turn east", 48.2082, 16.3738 + 360, "AT");
    row("Vienna, a turn west", 48.2082, 16.3738 - 720, "AT");
    // The Rhine: Basel with Huningue and Weil; Strasbourg and Kehl.
    row("Basel", 47.5582, 7.5878, "CH");
    row("Huningue", 47.5920, 7.5800, "FR");
    row("Weil am Rhein", 47.5935, 7.6215, "DE");
    row("Riehen", 47.5788, 7.6468, "CH");
    row("Lörrach", 47.6156, 7.6615, "DE");
    row("Strasbourg", 48.5818, 7.7509, "FR");
    row("Strasbourg, Port du Rhin", 48.5710, 7.7900, "FR");
    row("Kehl", 48.5722, 7.8150, "DE");
    // The Oder: Frankfurt (Oder) and the east of Słubice.
    row("Frankfurt (Oder)", 52.3420, 14.5450, "DE");
    row("Słubice, east", 52.3550, 14.5750, "PL");
    // Lake Constance's shores.
    row("Konstanz, north", 47.6800, 9.1750, "DE");
    row("Kreuzlingen", 47.6500, 9.1750, "CH");
    row("Friedrichshafen", 47.6540, 9.4790, "DE");
    row("Romanshorn", 47.5650, 9.3790, "CH");
    row("Lindau", 47.5460, 9.6840, "DE");
    row("Bregenz", 47.5030, 9.7470, "AT");
    row("Rorschach", 47.4780, 9.4900, "CH");
    // Baarle: the town and the Belgian land to its south.
    row("Baarle-Nassau", 51.4466, 4.9296, "NL");
    row("Turnhout", 51.3227, 4.9447, "BE");
    // Geneva.
    row("Geneva", 46.2044, 6.1432, "CH");
    row("Geneva airport", 46.2330, 6.1090, "CH");
    row("Thônex", 46.1960, 6.1990, "CH");
    row("Annemasse", 46.1934, 6.2342, "FR");
    // Countries within a country.
    row("St Peter's, Vatican", 41.9022, 12.4539, "VA");
    row("Trastevere, Rome", 41.8890, 12.4700, "IT");
    row("San Marino", 43.9356, 12.4473, "SM");
    row("Rimini", 44.0594, 12.5683, "IT");
    row("Thaba-Tseka, Lesotho", -29.5200, 28.6100, "LS");
    row("Maseru", -29.3151, 27.4869, "LS");
    row("Ladybrand", -29.1950, 27.4570, "ZA");
    row("Bloemfontein", -29.0852, 26.1596, "ZA");
    row("Monte Carlo", 43.7396, 7.4276, "MC");
    row("Nice", 43.7034, 7.2663, "FR");
    // The date line: Fiji and Chukotka on both sides, the Diomedes.
    row("Vanua Levu", -16.6000, 179.4000, "FJ");
    row("Taveuni, west", -16.8500, 179.9700, "FJ");
    row("Taveuni, east", -16.8000, -179.9500, "FJ");
    row("Taveuni, on 180 E", -16.8500, 180, "FJ");
    row("Taveuni, on 180 W", -16.8500, -180, "FJ");
    row("Chukotka, west", 66.0000, 179.0000, "RU");
    row("Chukotka, east", 67.0000, -175.0000, "RU");
    row("Big Diomede", 65.7800, -169.0500, "RU");
    row("Little Diomede", 65.7500, -168.9200, "US");
    row("Wales, Alaska", 65.6100, -168.0900, "US");
    // Antarctica is a country here, to its pole.
    row("McMurdo", -77.8500, 166.6700, "AQ");
    row("near the South Pole", -89.5000, 45, "AQ");
    row("South Pole", -90, 0, "AQ");
    row("North Pole", 90, 0, "sea");
    row("North Sea", 55, 3, "sea");
    row("Mediterranean", 35, 18, "sea");
    row("Atlantic", 0, -30, "sea");
    row("Pacific", 0, -150, "sea");
    row("beyond the pole", 90.5, 0, "sea");
    row("no latitude", std::numeric_limits<double>::quiet_NaN(), 0, "sea");
    row("no longitude", 48.2, std::numeric_limits<double>::infinity(), "sea");
}

void TestCountries::countryAt()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, code);
    const countries::Borders& borders = countries::Borders::shipped();
    QCOMPARE(codeOf(borders, borders.countryAt(latitude, longitude)), code);
}

void TestCountries::everyRing_data()
{
    QTest::addColumn<bool>("shipped");
    QTest::addColumn<QRectF>("area"); // x longitude, y latitude
    QTest::addColumn<int>("points");
    // Whether some points lie on the grid's lines and the cells' middles
    // (not where edges lie on them: a point on an edge may go either way).
    QTest::addColumn<bool>("onLines");

    QTest::newRow("made up, square and holes") << false << QRectF(-1, -1, 12, 12) << 20000 << true;
    QTest::newRow("made up, date line") << false << QRectF(165, -15, 15, 30) << 5000 << true;
    QTest::newRow("made up, date line west") << false << QRectF(-180, -15, 15, 30) << 5000 << true;
    QTest::newRow("made up, pole") << false << QRectF(-180, -90, 360, 15) << 5000 << true;
    QTest::newRow("made up, on the grid") << false << QRectF(29.9, 29.9, 0.45, 0.3) << 5000 << false;
    QTest::newRow("shipped, world") << true << QRectF(-180, -90, 360, 180) << 2000 << true;
    QTest::newRow("shipped, Europe") << true << QRectF(-10, 35, 40, 25) << 2000 << true;
    QTest::newRow("shipped, Alps") << true << QRectF(5.5, 45.5, 11, 3) << 2000 << true;
    QTest::newRow("shipped, Baltic and Finland") << true << QRectF(18, 54, 12, 12) << 1000 << true;
}

void TestCountries::everyRing()
{
    QFETCH(bool, shipped);
    QFETCH(QRectF, area);
    QFETCH(int, points);
    QFETCH(bool, onLines);
    const countries::Borders madeUpBorders{QByteArray(madeUp)};
    const countries::Borders& borders = shipped ? countries::Borders::shipped() : madeUpBorders;
    if (!shipped)
        QCOMPARE(borders.all().size(), size_t(5));
    const Rings rings = ringsOf(borders);
    QRandomGenerator random(uint(qHash(QString::fromLatin1(QTest::currentDataTag()))));
    for (int i = 0; i < points; ++i) {
        double latitude = area.top() + random.generateDouble() * area.height();
        double longitude = area.left() + random.generateDouble() * area.width();
        if (onLines && i % 10 == 1)
            latitude = std::round(latitude * 8) / 8;
        if (onLines && i % 10 == 2)
            longitude = (std::floor(longitude * 8) + 0.5) / 8;
        const int expected = byEveryRing(rings, latitude, longitude);
        const int got = borders.countryAt(latitude, longitude);
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("%1, %2: %3, every ring: %4")
                                 .arg(latitude, 0, 'f', 9)
                                 .arg(longitude, 0, 'f', 9)
                                 .arg(codeOf(borders, got), codeOf(borders, expected))));
    }
}

void TestCountries::table()
{
    const countries::Borders borders(QByteArray("AA\tFirst\n"
                                                "0 0 100 0 0 100\n"
                                                "not a ring\n"
                                                "BB\tSecond\n"
                                                "0 0 100\n"               // odd
                                                "0 0 100 0\n"             // two points
                                                "18000001 0 1 0 0 1\n"    // off the map
                                                "\tno code\n"
                                                "0 0 -100 0 0 -100\n"     // of no country
                                                "AA\tFirst again\n"
                                                "1000000 1000000 100 0 0 100\n"));
    QCOMPARE(borders.all().size(), size_t(2));
    QCOMPARE(borders.all()[0].code, QStringLiteral("AA"));
    QCOMPARE(borders.all()[0].name, QStringLiteral("First"));
    QCOMPARE(borders.indexOfCode(QStringLiteral("BB")), 1);
    QCOMPARE(borders.indexOfCode(QStringLiteral("CC")), -1);
    QCOMPARE(borders.ringsOf(0).size(), size_t(2));
    QCOMPARE(borders.ringsOf(1).size(), size_t(0));
    QCOMPARE(borders.ringsOf(0)[1].front(), QPointF(10, 10));
    QCOMPARE(borders.countryAt(0.0002, 0.0002), 0);
    QCOMPARE(borders.countryAt(10.0002, 10.0002), 0);
    QCOMPARE(borders.countryAt(-0.0002, -0.0002), -1);
    QCOMPARE(countries::Borders().countryAt(0, 0), -1);

    const countries::Borders& shipped = countries::Borders::shipped();
    QSet<QString> codes;
    for (const countries::Country& country : shipped.all()) {
        QVERIFY2(country.code.size() == 2 && country.code == country.code.toUpper(), qPrintable(country.code));
        QVERIFY2(!country.name.isEmpty(), qPrintable(country.code));
        codes.insert(country.code);
    }
    QCOMPARE(size_t(codes.size()), shipped.all().size());
    QCOMPARE(shipped.all()[size_t(shipped.indexOfCode(QStringLiteral("XK")))].name, QStringLiteral("Kosovo"));
    QCOMPARE(shipped.all()[size_t(shipped.indexOfCode(QStringLiteral("CN")))].name, QStringLiteral("China"));
}

// The names read alone are those of the borders, in the same order.
void TestCountries::namesWithoutBorders()
{
    const std::vector<countries::Country>& named = countries::Borders::shippedCountries();
    const std::vector<countries::Country>& all = countries::Borders::shipped().all();
    QCOMPARE(named.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        QCOMPARE(named[i].code, all[i].code);
        QCOMPARE(named[i].name, all[i].name);
    }
}

QTEST_GUILESS_MAIN(TestCountries)
#include "test_countries.moc"
