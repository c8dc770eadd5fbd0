/*
 * Checks the KML export by writing small track databases, building the document from them and
 * comparing its text, row count and log lines. Most tests fill a TrackFile, call build() for one
 * day and pick out the coordinate lines with coordinateLines(). The rule tested most closely is
 * the gap rule: a fix 150 m or more from the fix before it is left out, even if that earlier fix
 * was itself left out. Other tests cover the limits of the day, positions that are no numbers,
 * tables with few columns and the proposed file name.
 */
#include "export/exportfile.h"
#include "export/kml.h"
#include "geo/coordinate.h"
#include "geo/distance.h"
#include "store/database.h"

#include "trackfile.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

// The fixtures are built around this date: fixes stamped on the 16th are exported, those on the
// 15th or 17th must stay out.
const QDate day(2020, 11, 16);

// Metres of one degree along a meridian on the sphere of 6371 km.
constexpr double metresPerDegree = 6371000 * 3.141592653589793 / 180;

// What one export returns together with the lines it logged on the way, so that a test can compare
// both.
struct Built {
    kml::Document document;
    QStringList log;
};

// Opens the file, exports the range and collects the log. If the export throws, the log is lost
// with the local Built, which is why badPosition calls buildDocument itself.
Built build(const QString& path, store::StampRange range)
{
    const store::Database db = store::Database::open(path);
    Built built;
    built.document = kml::buildDocument(db, range, [&](const QString& line) { built.log << line; });
    return built;
}

// The coordinate lines of a document (between "<coordinates>" and "</coordinates>").
QByteArrayList coordinateLines(const QByteArray& bytes)
{
    // Splitting at the line feed leaves the carriage return at the end of each piece, so it is cut
    // off before lines are compared.
    QByteArrayList lines = bytes.split('\n');
    for (QByteArray& line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    // 21 opening lines, 5 closing ones, and the empty piece after the last CR LF.
    if (lines.size() < 27)
        return {};
    // The lines are found by position alone: a document with one fix splits into 28 pieces, and
    // mid(21, 1) is its coordinate line. When the frame around the coordinates gains or loses a
    // line, the numbers 21 and 27 have to change with it.
    return lines.mid(21, lines.size() - 27);
}

QByteArray lineOf(double latitude, double longitude)
{
    // Uses the exporter's own formatting, so tests built on it check which fixes are written and
    // in what order. The format itself is checked by coordinateLine and wholeDocument.
    return kml::buildLineKML(latitude, longitude).toLatin1();
}

// The offset from (lat, lon) along (dLat, dLon) at which getDistance first
// reaches 150 m: below holds the largest offset still closer than 150 m,
// atLimit the smallest one that is not.
void bracketLimit(double lat, double lon, double dLat, double dLon, double& below, double& atLimit)
{
    // The offset t scales the direction, so with a direction of length 1 it is in degrees.
    auto distance = [&](double t) {
        return geo::getDistance(lat + t * dLat, lon + t * dLon, lat, lon);
    };
    // Offset 0 is the start itself and so lies below the limit. The search keeps distance(lo) <
    // 150 from here on, and distance(hi) >= 150 once the loop below has ended.
    double lo = 0;
    double hi = 1;
    // One degree is about 111 km on a meridian and ends this at once. Going east at 89.99 N it is
    // only about 19 m, so hi grows to 2, 4 and then 8, about 155 m.
    while (distance(hi) < 150)
        hi *= 2;
    // Halves the interval until the midpoint is no longer strictly between the ends. By then lo
    // and hi are neighbouring doubles, so no value between them is left untested; a fixed
    // tolerance would not give that.
    while (true) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi)
            break;
        (distance(mid) < 150 ? lo : hi) = mid;
    }
    below = lo;
    atLimit = hi;
}

} // namespace

class TestKml : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs a slot ending in _data first, then the slot without the ending once for each row
    // it added.
    void coordinateLine_data();
    void coordinateLine();
    void wholeDocument();
    void emptyRange();
    void singleFix();
    void longTrack();
    void gapLimit_data();
    void gapLimit();
    void gapWalk_data();
    void gapWalk();
    void badPosition_data();
    void badPosition();
    void unusedColumnsMayBeEmpty();
    void missingPositionColumn();
    void fileName();

private:
    // The rows of a data test reuse one path in the shared directory, and their ids start at 1
    // again, so they rely on TrackFile starting with an empty table.
    QString newPath(const char* name) { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

void TestKml::coordinateLine_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("line");
    // KML puts the longitude first, the reverse of the argument order, and each number has twelve
    // decimals.
    QTest::newRow("Moscow") << 55.75 << 37.6166 << "  37.616600000000,55.750000000000";
    QTest::newRow("west of Greenwich") << 51.5073 << -0.1277 << "  -0.127700000000,51.507300000000";
    QTest::newRow("south and west")
        << -34.6037 << -58.3816 << "  -58.381600000000,-34.603700000000";
    // The latitude is the negative zero. The printf family would write it as -0.000000000000, but
    // the line must carry no minus sign.
    QTest::newRow("zero and negative zero") << -0.0 << 0.0 << "  0.000000000000,0.000000000000";
    QTest::newRow("antimeridian") << -90.0 << 180.0 << "  180.000000000000,-90.000000000000";
    // The thirteenth decimal of 0.9999999999996 is a 6, so rounding carries through twelve nines
    // to 1.000000000000; cutting the digits off would give 0.999999999999. The longitude gains a
    // digit before the point in the same way.
    QTest::newRow("rounded up into the units")
        << 0.9999999999996 << 9.99999999999951 << "  10.000000000000,1.000000000000";
}

void TestKml::coordinateLine()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, line);
    QCOMPARE(kml::buildLineKML(latitude, longitude), line);
}

void TestKml::wholeDocument()
{
    const QString path = newPath("whole.db");
    {
        // The block destroys the TrackFile before build() opens the same file for reading.
        TrackFile track(path);
        // The last millisecond of the day before and the first of the day after are not exported.
        track.add(1, utcStamp(2020, 11, 15, 23, 59, 59, 999), 3, -34.5, -58.5);
        track.add(2, utcStamp(2020, 11, 16), 3, -34.6037, -58.3816);
        track.add(3, utcStamp(2020, 11, 16, 0, 0, 1), 0, -34.6037, -58.3816); // repeated position
        track.add(4, utcStamp(2020, 11, 16, 0, 0, 2), 8, -34.6033, -58.3811); // 64 m on
        track.add(5, utcStamp(2020, 11, 16, 8), 0, -34.6133, -58.3811);       // 1.1 km gap
        // Measured from fix 5, which was left out, not from fix 4, the last one written; from
        // there it would be over 1 km and be dropped too.
        track.add(6, utcStamp(2020, 11, 16, 8, 0, 1), 9, -34.613, -58.3809);  // 39 m on
        // Almost sixteen hours after fix 6 but only about 14 m away, and it is written: distance
        // decides, not time. It is also the last millisecond that belongs to the day.
        track.add(7, utcStamp(2020, 11, 16, 23, 59, 59, 999), 2, -34.6129, -58.3808);
        track.add(8, utcStamp(2020, 11, 17), 3, -34.7, -58.4);
    }
    const Built built = build(path, store::dayRange(day));
    // Compared byte for byte, including the CR LF line ends and the two spaces before each
    // coordinate pair. Fixes 2, 3, 4, 6 and 7 appear, and the repeated position is kept.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n"
                                "  <Document>\r\n"
                                "    <name>Paths</name>\r\n"
                                "    <description>Drovanta track export</description>\r\n"
                                "    <Style id=\"yellowLineGreenPoly\">\r\n"
                                "      <LineStyle>\r\n"
                                "        <color>ff1eff00</color>\r\n"
                                "        <width>4</width>\r\n"
                                "      </LineStyle>\r\n"
                                "      <PolyStyle>\r\n"
                                "        <color>ff1eff00</color>\r\n"
                                "      </PolyStyle>\r\n"
                                "    </Style>\r\n"
                                "    <Placemark>\r\n"
                                "      <name>Absolute Extruded</name>\r\n"
                                "      <styleUrl>#yellowLineGreenPoly</styleUrl>\r\n"
                                "      <LineString>\r\n"
                                "        <extrude>1</extrude>\r\n"
                                "        <tessellate>1</tessellate>\r\n"
                                "        <coordinates>\r\n"
                                "  -58.381600000000,-34.603700000000\r\n"
                                "  -58.381600000000,-34.603700000000\r\n"
                                "  -58.381100000000,-34.603300000000\r\n"
                                "  -58.380900000000,-34.613000000000\r\n"
                                "  -58.380800000000,-34.612900000000\r\n"
                                "        </coordinates>\r\n"
                                "      </LineString>\r\n"
                                "    </Placemark>\r\n"
                                "  </Document>\r\n"
                                "</kml>\r\n";
    QCOMPARE(built.document.bytes, expected);
    // rows counts the fixes found in the range, not the lines written: six here against five
    // lines, as fix 5 was dropped.
    QCOMPARE(built.document.rows, 6);
    QCOMPARE(built.log, QStringList{QStringLiteral("found: 6 records")});
}

void TestKml::emptyRange()
{
    const QString path = newPath("empty.db");
    {
        TrackFile track(path);
        track.add(1, utcStamp(2020, 11, 15, 12), 3, 55.7, 37.6);
        // Midnight of the 17th is the first stamp after the range, so this also shows that the end
        // of the range is exclusive.
        track.add(2, utcStamp(2020, 11, 17), 3, 55.7, 37.6);
    }
    const Built built = build(path, store::dayRange(day));
    QCOMPARE(built.document.rows, 0);
    // Without fixes there are no bytes at all, rather than a frame with an empty coordinate list.
    // The count is still logged.
    QVERIFY(built.document.bytes.isEmpty());
    QCOMPARE(built.log, QStringList{QStringLiteral("found: 0 records")});
}

void TestKml::singleFix()
{
    const QString path = newPath("single.db");
    {
        TrackFile track(path);
        track.add(1, utcStamp(2020, 11, 16, 12), 3, 55.821604, 37.603613);
    }
    const Built built = build(path, store::dayRange(day));
    QCOMPARE(built.document.rows, 1);
    // 21 opening lines, one coordinate line and 5 closing ones. A single fix is still written as a
    // LineString.
    QCOMPARE(built.document.bytes.count("\r\n"), 27);
    QCOMPARE(coordinateLines(built.document.bytes),
             QByteArrayList{QByteArray("  37.603613000000,55.821604000000")});
}

void TestKml::longTrack()
{
    // Far more lines than the buffer starts with, so that it grows many times.
    const QString path = newPath("long.db");
    const int fixes = 30000;
    // Neighbours are at most about 57 m apart, where i % 7 falls from 6 back to 0. At each
    // multiple of 1000 the latitude leaps by 0.01 degrees, about 1.1 km, well past the limit.
    auto position = [](int i) {
        // A zigzag with a jump every 1000 fixes.
        return std::pair{-33.9 + i * 0.00005 + (i / 1000) * 0.01, 151.2 + (i % 7) * 0.0001};
    };
    {
        TrackFile track(path);
        track.exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < fixes; ++i) {
            const auto [latitude, longitude] = position(i);
            // One fix per second from 01:00 ends shortly before 09:20, so the whole track stays
            // within the day. More fixes or longer steps could run past midnight and break the row
            // count.
            track.add(i + 1, utcStamp(2020, 11, 16, 1) + i * 1000, 5, latitude, longitude);
        }
        track.exec(QStringLiteral("COMMIT"));
    }
    QByteArrayList expected;
    for (int i = 0; i < fixes; ++i) {
        // The first fix after each jump is dropped, at 1000, 2000 and so on up to 29000. That
        // leaves 29971 of the 30000 lines; fix 0 has none before it and stays.
        if (i == 0 || i % 1000 != 0) {
            const auto [latitude, longitude] = position(i);
            expected << lineOf(latitude, longitude);
        }
    }
    const Built built = build(path, store::dayRange(day));
    QCOMPARE(built.document.rows, fixes);
    // coordinateLines cuts the closing lines off without looking at them, so the end of the
    // document is checked here.
    QVERIFY(built.document.bytes.endsWith("        </coordinates>\r\n      </LineString>\r\n"
                                          "    </Placemark>\r\n  </Document>\r\n</kml>\r\n"));
    QCOMPARE(coordinateLines(built.document.bytes), expected);
}

void TestKml::gapLimit_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("dLat"); // direction of the second fix
    QTest::addColumn<double>("dLon");
    QTest::newRow("north on the equator") << 0.0 << 0.5 << 1.0 << 0.0;
    QTest::newRow("east at 55 N") << 55.8 << 37.6 << 0.0 << 1.0;
    QTest::newRow("south-west at 34 S") << -34.6 << -58.4 << -0.6 << -0.8;
    QTest::newRow("east at 78 N") << 78.2 << 15.6 << 0.0 << 1.0;
    // A degree of longitude is so short here that the limit lies nearly 8 degrees on, which a test
    // of latitude and longitude differences instead of metres would get wrong.
    QTest::newRow("east near the pole") << 89.99 << 0.0 << 0.0 << 1.0;
}

void TestKml::gapLimit()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, dLat);
    QFETCH(double, dLon);
    double below = 0;
    double atLimit = 0;
    bracketLimit(latitude, longitude, dLat, dLon, below, atLimit);
    // 149.9 m on: both fixes written; 150.0 m or more: only the first.
    const double shorter = below * 149.9 / 150;
    const double longer = atLimit * 150.1 / 150;
    // The two middle hops are neighbouring doubles on either side of 150 m, so they tell < from <=
    // in the exporter; the outer two would still pass with a slightly different distance formula.
    const struct {
        double t;
        bool written;
    } hops[] = {{shorter, true}, {below, true}, {atLimit, false}, {longer, false}};
    const QString path = newPath("limit.db");
    int id = 0;
    {
        TrackFile track(path);
        qint64 stamp = utcStamp(2020, 11, 16, 1);
        // Each hop adds three fixes: the start, the fix under test and a far one. Stamps and ids
        // both rise throughout, which keeps the fixes in this order.
        for (const auto& hop : hops) {
            track.add(++id, stamp += 60000, 3, latitude, longitude);
            // The same expression as in bracketLimit and in the expected lines. Written
            // differently it could round to another double, and at the limit that is enough to
            // change the outcome.
            track.add(++id, stamp += 1000, 3, latitude + hop.t * dLat, longitude + hop.t * dLon);
            // Far away, a degree towards the equator: ends the pair.
            track.add(++id, stamp += 1000, 3, latitude > 0 ? latitude - 1 : latitude + 1,
                      longitude);
        }
    }
    // Checks the fixture rather than the exporter: the two offsets must really lie on either side
    // of the limit, or the expected lines below would mean nothing.
    QCOMPARE(
        geo::getDistance(latitude + below * dLat, longitude + below * dLon, latitude, longitude)
            < 150,
        true);
    QCOMPARE(
        geo::getDistance(latitude + atLimit * dLat, longitude + atLimit * dLon, latitude, longitude)
            >= 150,
        true);
    // The start of each pair follows a far fix, so only the very first one is
    // written; the second of each pair is written when it lies within the limit.
    QByteArrayList expected{lineOf(latitude, longitude)};
    // Of the twelve fixes three lines remain: the first start and the fixes at the shorter and
    // below offsets. The later starts are dropped, yet the fix after each is still measured from
    // them.
    for (const auto& hop : hops) {
        if (hop.written)
            expected << lineOf(latitude + hop.t * dLat, longitude + hop.t * dLon);
    }
    const Built built = build(path, store::dayRange(day));
    QCOMPARE(coordinateLines(built.document.bytes), expected);
}

void TestKml::gapWalk_data()
{
    // Fixes as metres north of a start point; the indices of the fixes written.
    QTest::addColumn<QList<double>>("north");
    QTest::addColumn<QList<int>>("written");
    QTest::newRow("no gap: every fix") << QList<double>{0, 10, 20, 35} << QList<int>{0, 1, 2, 3};
    QTest::newRow("repeated position") << QList<double>{0, 0, 0} << QList<int>{0, 1, 2};
    // 500 is 490 m from 10 and is dropped; 510 is 10 m from 500 and is written, so the line runs
    // straight from 10 to 510.
    QTest::newRow("gap: k dropped, k+1 joined to k-1")
        << QList<double>{0, 10, 500, 510, 520} << QList<int>{0, 1, 3, 4};
    // 20 is only 10 m from the last written fix but 480 m from the spike at 500, so it is dropped
    // too; 30 is 10 m from 20 and is written.
    QTest::newRow("spike: the way back is measured from the spike")
        << QList<double>{0, 10, 500, 20, 30} << QList<int>{0, 1, 4};
    // 1000 is 500 m from the dropped 500 and is dropped as well; 1010 is the first fix close to
    // its predecessor.
    QTest::newRow("two gaps in a row") << QList<double>{0, 500, 1000, 1010} << QList<int>{0, 3};
    QTest::newRow("lone first fix is still written")
        << QList<double>{0, 400, 410} << QList<int>{0, 2};
    QTest::newRow("last fix after a gap") << QList<double>{0, 10, 900} << QList<int>{0, 1};
}

void TestKml::gapWalk()
{
    QFETCH(QList<double>, north);
    QFETCH(QList<int>, written);
    // The longitude is fixed, so the distance between two fixes is the difference of their metres
    // north. Dividing by metresPerDegree turns 10 m into about 0.00009 degrees.
    const double latitude0 = 48.2082;
    const double longitude = 16.3738;
    const QString path = newPath("walk.db");
    {
        TrackFile track(path);
        for (int i = 0; i < north.size(); ++i)
            track.add(i + 1, utcStamp(2020, 11, 16, 7) + i * 1000, 5,
                      latitude0 + north[i] / metresPerDegree, longitude);
    }
    QByteArrayList expected;
    for (int i : written)
        expected << lineOf(latitude0 + north[i] / metresPerDegree, longitude);
    const Built built = build(path, store::dayRange(day));
    // Dropped fixes count as rows too, so this is the full number of fixes in each case.
    QCOMPARE(built.document.rows, north.size());
    QCOMPARE(coordinateLines(built.document.bytes), expected);
}

void TestKml::badPosition_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    // A piece of text the error message has to contain for this value, so that the user learns
    // what is wrong with it.
    QTest::addColumn<QString>("reason");
    QTest::newRow("NULL latitude") << "latitude" << QVariant() << "NULL";
    QTest::newRow("text longitude") << "longitude" << QVariant(QStringLiteral("abc")) << "abc";
    QTest::newRow("empty latitude") << "latitude" << QVariant(QString(QLatin1String(""))) << "text";
    QTest::newRow("binary longitude")
        << "longitude" << QVariant(QByteArray("\x01\x02", 2)) << "BLOB";
    // Infinity is a floating point value, so a check of the type alone would let it through.
    QTest::newRow("infinite latitude")
        << "latitude" << QVariant(std::numeric_limits<double>::infinity()) << "infinite";
}

void TestKml::badPosition()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, reason);
    const QString path = newPath("bad.db");
    {
        TrackFile track(path);
        track.add(1, utcStamp(2020, 11, 16, 9), 3, 48.2, 16.37);
        track.add(2, utcStamp(2020, 11, 16, 9, 0, 1), 3, 48.2001, 16.37);
        // Puts the bad value into the column under test and a good number into the other, so the
        // error can come from one column only.
        const QVariant latitude = column == QLatin1String("latitude") ? value : QVariant(48.2002);
        const QVariant longitude = column == QLatin1String("longitude") ? value : QVariant(16.37);
        // The third fix has the id 417, so a message that gave the position of the row instead of
        // its id would not pass.
        track.insert(QStringLiteral("id, stamp, latitude, longitude"),
                     {417, utcStamp(2020, 11, 16, 9, 0, 2), latitude, longitude});
        track.add(418, utcStamp(2020, 11, 16, 9, 0, 3), 3, 48.2003, 16.37);
    }
    const store::Database db = store::Database::open(path);
    // Kept outside the try block, so that the lines logged before the exception can still be
    // compared after it.
    QStringList log;
    try {
        kml::buildDocument(db, store::dayRange(day), [&](const QString& line) { log << line; });
        // Reached only if nothing was thrown; it records the failure and leaves the test.
        QFAIL("a bad position was exported");
    } catch (const store::Error& e) {
        const QString message = e.message();
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("id 417")), qPrintable(message));
        QVERIFY2(message.contains(QLatin1Char('"') + column + QLatin1Char('"')),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
    // The rows are all counted before the export fails, as the log shows.
    QCOMPARE(log, QStringList{QStringLiteral("found: 4 records")});
}

void TestKml::unusedColumnsMayBeEmpty()
{
    const QString path = newPath("sparse.db");
    {
        TrackFile track(path);
        // No battery, speed or altitude at all, then values that are no numbers.
        track.insert(QStringLiteral("id, stamp, latitude, longitude"),
                     {1, utcStamp(2020, 11, 16, 6), 48.2, 16.37});
        // The latitude is given as text that reads as a number and must come out as
        // 48.200100000000, unlike the "abc" of badPosition. The words in battery, speedMS and
        // altitude must not matter, as the export writes none of these.
        track.insert(QStringLiteral("id, battery, stamp, speedMS, latitude, longitude, altitude"),
                     {2, QStringLiteral("full"), utcStamp(2020, 11, 16, 6, 0, 1),
                      QStringLiteral("fast"), QStringLiteral("48.2001"), 16.37,
                      QStringLiteral("n/a")});
    }
    const Built built = build(path, store::dayRange(day));
    QCOMPARE(built.document.rows, 2);
    QCOMPARE(
        coordinateLines(built.document.bytes),
        (QByteArrayList{"  16.370000000000,48.200000000000", "  16.370000000000,48.200100000000"}));

    // A table of the four columns the export needs is enough.
    const QString narrow = newPath("narrow.db");
    {
        // Has no battery, speedMS or altitude column, so an export that so much as named one of
        // them in its query would fail.
        TrackFile track(narrow, QStringLiteral("CREATE TABLE points (id INTEGER PRIMARY KEY, stamp "
                                               "INTEGER, latitude REAL, longitude REAL)"));
        track.insert(QStringLiteral("id, stamp, latitude, longitude"),
                     {1, utcStamp(2020, 11, 16, 6), 48.2, 16.37});
    }
    QCOMPARE(build(narrow, store::dayRange(day)).document.rows, 1);
}

void TestKml::missingPositionColumn()
{
    const QString path = newPath("nolatitude.db");
    {
        // The column is called lat here, so the table holds a usable position but not under the
        // name the export asks for.
        TrackFile track(path, QStringLiteral("CREATE TABLE points (id INTEGER PRIMARY KEY, stamp "
                                             "INTEGER, lat REAL, longitude REAL)"));
        track.insert(QStringLiteral("id, stamp, lat, longitude"),
                     {1, utcStamp(2020, 11, 16, 6), 48.2, 16.37});
    }
    // Opened outside the try block: the file itself has to open without an error, and the one
    // expected must come from buildDocument.
    const store::Database db = store::Database::open(path);
    try {
        kml::buildDocument(db, store::dayRange(day), {});
        QFAIL("a table without latitude was exported");
    } catch (const store::Error& e) {
        QVERIFY2(e.message().contains(QLatin1String("\"latitude\"")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

void TestKml::fileName()
{
    // First and last day are the same, so the date appears once. Month and day are padded to two
    // digits.
    QCOMPARE(exports::proposedFileName(QDate(2019, 5, 7), QDate(2019, 5, 7)),
             QStringLiteral("2019-05-07-drovanta.kml"));
    // Numbers of the regional settings never enter the name.
    const QLocale saved;
    // This locale writes numbers with Arabic-Indic digits, so a name formatted through the default
    // locale would differ from the expected one.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString name = exports::proposedFileName(QDate(2020, 11, 16), QDate(2020, 11, 16));
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the changed default in place for whatever runs next.
    QLocale::setDefault(saved);
    QCOMPARE(name, QStringLiteral("2020-11-16-drovanta.kml"));
    // A range is named after both of its days.
    QCOMPARE(exports::proposedFileName(QDate(2023, 1, 1), QDate(2023, 12, 31)),
             QStringLiteral("2023-01-01_2023-12-31-drovanta.kml"));
    QCOMPARE(exports::proposedFileName(QDate(2023, 5, 7), QDate(2023, 5, 7)),
             QStringLiteral("2023-05-07-drovanta.kml"));
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file is included
// below because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestKml)
#include "test_kml.moc"
