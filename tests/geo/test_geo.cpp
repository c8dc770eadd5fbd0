/*
 * Checks the geographic helpers one by one: distances, the gap test, coordinate text, speed
 * colours, position and speed checks, track totals and units. Most tests take their cases from a
 * table with expected values worked out beforehand. Two instead run a quick routine against a
 * slower reference over many generated inputs, with fixed seeds so that a failure comes back on
 * the next run. The tests share no data, and the one that changes the default locale puts it back.
 */
#include "geo/color.h"
#include "geo/coordinate.h"
#include "geo/distance.h"
#include "geo/figures.h"
#include "geo/gap.h"
#include "geo/position.h"
#include "geo/units.h"

#include <QList>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <bit>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// appendCoordinate returns the position after the last character it wrote, so the difference of
// the pointers is the length and no terminator is needed. The buffer has to take the widest text,
// as the tests pass values up to the largest double.
QString fastText(double num)
{
    char buffer[geo::maxCoordinateChars];
    return QString::fromLatin1(buffer, geo::appendCoordinate(buffer, num) - buffer);
}

// The reference for fastText: same buffer, same reading of the returned pointer, other routine.
QString genericText(double num)
{
    char buffer[geo::maxCoordinateChars];
    return QString::fromLatin1(buffer, geo::appendCoordinateGeneric(buffer, num) - buffer);
}

// Metres of one degree along a meridian on the sphere of 6371 km.
constexpr double metresPerDegree = 6371000 * 3.141592653589793 / 180;

} // namespace

class TestGeo : public QObject {
    Q_OBJECT

private slots:
    void distance_data();
    void distance();
    void distanceIsSymmetric();
    void gapMatchesDistance();
    void coordinate_data();
    void coordinate();
    void coordinateIgnoresLocale();
    void fastCoordinateMatchesGeneric();
    void color_data();
    void color();
    void position_data();
    void position();
    void plausibleSpeed_data();
    void plausibleSpeed();
    void figures();
    void units_data();
    void units();
    void unitsNamed_data();
    void unitsNamed();
};

void TestGeo::distance_data()
{
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("lon1");
    QTest::addColumn<double>("lat2");
    QTest::addColumn<double>("lon2");
    QTest::addColumn<double>("metres");
    // An ordinary short hop of about 2 km; distanceIsSymmetric formats the same pair as text.
    QTest::newRow("self-test pair")
        << 55.821604 << 37.603613 << 55.821474 << 37.635702 << 2004.5313646;
    // 6371000 × π / 180, the length of one degree on the sphere.
    QTest::newRow("one degree on the equator") << 0.0 << 0.0 << 0.0 << 1.0 << 111194.9266;
    QTest::newRow("same point") << 55.75 << 37.6166 << 55.75 << 37.6166 << 0.0;
    // Half the circumference, π × 6371000 m, the largest distance there is on the sphere. Rounding
    // at this extreme must not turn the result into NaN.
    QTest::newRow("antipodes on the equator") << 0.0 << 0.0 << 0.0 << 180.0 << 20015086.796;
    QTest::newRow("pole to pole") << 90.0 << 0.0 << -90.0 << 0.0 << 20015086.796;
    // A coordinate that is not a number lands on the far side of the globe:
    // never within the gap, so such a fix is never joined to its neighbours.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("not a number") << nan << 0.0 << 0.0 << 0.0 << 20015086.796;
    QTest::newRow("not a number, both") << nan << nan << nan << nan << 20015086.796;
}

void TestGeo::distance()
{
    QFETCH(double, lat1);
    QFETCH(double, lon1);
    QFETCH(double, lat2);
    QFETCH(double, lon2);
    QFETCH(double, metres);
    // Allows 5 mm. A NaN result fails as well, since comparing NaN with anything is false.
    QVERIFY2(std::abs(geo::getDistance(lat1, lon1, lat2, lon2) - metres) < 0.005,
             qPrintable(QString::number(geo::getDistance(lat1, lon1, lat2, lon2), 'f', 6)));
}

void TestGeo::distanceIsSymmetric()
{
    // QCOMPARE is tolerant for doubles, but against 0.0 only an exact zero passes.
    QCOMPARE(geo::getDistance(0, 0, 0, 0), 0.0);
    // The tolerance is relative here, so the two directions may differ in the last bits.
    QCOMPARE(geo::getDistance(51.5073, -0.1277, 48.8566, 2.3522),
             geo::getDistance(48.8566, 2.3522, 51.5073, -0.1277));
    QCOMPARE(
        QLocale::c().toString(geo::getDistance(55.821604, 37.603613, 55.821474, 37.635702), 'f', 2),
        QStringLiteral("2004.53"));
}

// withinGap has to give the same answer as comparing getDistance with gapMetres, for positions all
// over the globe. A difference would join or split a track depending on which of the two the
// caller uses.
void TestGeo::gapMatchesDistance()
{
    QRandomGenerator random(150);
    // How many pairs lay within the gap; checked at the end.
    int near = 0;
    for (int i = 0; i < 400000; ++i) {
        const double latitude = random.bounded(180.0) - 90;
        const double longitude = random.bounded(360.0) - 180;
        // Hops of up to 300 m in any direction, most of them near the limit.
        const double metres = i % 2 ? 140 + random.bounded(20.0) : random.bounded(300.0);
        const double bearing = random.bounded(2 * 3.141592653589793);
        // The hop as degrees north. 150 m due north are 150 / 111194.9, about 0.00135 degrees.
        const double dLat = metres * std::cos(bearing) / metresPerDegree;
        // Meridians draw together towards the poles, so the same metres are more degrees of
        // longitude: at 60 degrees the cosine is 0.5 and 150 m east are about 0.0027 degrees. The
        // floor keeps the division below from running to infinity at a pole.
        const double cosLat = std::max(std::cos(latitude * 3.141592653589793 / 180), 1e-6);
        const double dLon = metres * std::sin(bearing) / metresPerDegree / cosLat;
        // A hop past a pole ends on it, as latitudes beyond 90 degrees do not exist.
        const double lat2 = std::clamp(latitude + dLat, -90.0, 90.0);
        // Close to a pole the division can give hundreds of degrees; one degree is the most that
        // is taken.
        double lon2 = longitude + std::clamp(dLon, -1.0, 1.0);
        // For example 179.9999 + 0.002 becomes -179.9981: neighbours on the ground whose
        // longitudes differ by almost 360.
        if (lon2 > 180) // across the antimeridian, as a phone would store it
            lon2 -= 360;
        // Strictly less: a distance equal to the limit is already a gap. Both calls take the
        // points in the same order.
        const bool expected = geo::getDistance(lat2, lon2, latitude, longitude) < geo::gapMetres;
        near += expected;
        if (geo::withinGap(lat2, lon2, latitude, longitude) != expected)
            QFAIL(qPrintable(QStringLiteral("(%1, %2) to (%3, %4)")
                                 .arg(latitude, 0, 'g', 17)
                                 .arg(longitude, 0, 'g', 17)
                                 .arg(lat2, 0, 'g', 17)
                                 .arg(lon2, 0, 'g', 17)));
    }
    // Guards the test itself: if hardly any pair were within the gap, a withinGap that always said
    // no would nearly pass.
    QVERIFY(near > 100000);
}

// The format is fixed: twelve decimals, trailing zeros kept, a point, no grouping and no sign on
// zero.
void TestGeo::coordinate_data()
{
    QTest::addColumn<double>("num");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << 55.821604 << "55.821604000000";
    QTest::newRow("negative") << -0.1277 << "-0.127700000000";
    QTest::newRow("zero") << 0.0 << "0.000000000000";
    QTest::newRow("negative zero") << -0.0 << "0.000000000000";
    QTest::newRow("180") << 180.0 << "180.000000000000";
    // 0.4 of the last place goes down; 0.6 in the next row goes up.
    QTest::newRow("rounds down") << 1.0000000000004 << "1.000000000000";
    QTest::newRow("rounds up") << 1.0000000000006 << "1.000000000001";
    // Thirteen nines after the point: rounding at the twelfth carries through every decimal and
    // adds a digit in front.
    QTest::newRow("carry into the integer part") << 9.9999999999999 << "10.000000000000";
    QTest::newRow("no grouping") << 1234567.5 << "1234567.500000000000";
}

void TestGeo::coordinate()
{
    QFETCH(double, num);
    QFETCH(QString, text);
    QCOMPARE(geo::formatCoordinate(num), text);
}

void TestGeo::coordinateIgnoresLocale()
{
    // A default-constructed QLocale is a copy of the current default.
    const QLocale saved;
    // German writes a decimal comma, which would break the numbers in an export.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = geo::formatCoordinate(-12.5);
    // Put back before the check, since a failing QCOMPARE returns at once and would leave German
    // to the tests that follow.
    QLocale::setDefault(saved);
    QCOMPARE(text, QStringLiteral("-12.500000000000"));
}

// The quick formatter must give the same characters as the generic one for any double, not merely
// for valid coordinates.
void TestGeo::fastCoordinateMatchesGeneric()
{
    // Values where a shortcut may go astray: both zeros, tiny numbers of either sign that round to
    // zero, 5e-13 next to half of the last place, numbers too large for an integer, and those that
    // are not finite.
    QList<double> values{0.0,
                         -0.0,
                         1.0,
                         -1.0,
                         0.5,
                         1e-13,
                         -1e-13,
                         5e-13,
                         1e-20,
                         -1e-20,
                         180.0,
                         -180.0,
                         89.999999999999,
                         1e300,
                         -1e300,
                         std::numeric_limits<double>::denorm_min(),
                         std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()};
    // Exact halves at the twelfth decimal round to even.
    for (int k = -50; k <= 12; ++k) {
        // A true tie at the twelfth decimal needs an odd multiple of 2^-13. So 1/8192 =
        // 0.0001220703125 goes down to the even 0.000122070312, while 3/8192 = 0.0003662109375
        // goes up to 0.000366210938.
        for (int j = 1; j < 64; ++j) {
            values << std::ldexp(double(j), k) << -std::ldexp(double(j), k);
            // The doubles next to each value on either side. Beside a tie they must round down and
            // up, whatever the parity. 1e9 lies above the largest value, 63 × 4096, so it always
            // points upwards.
            values << std::nextafter(std::ldexp(double(j), k), 0.0)
                   << std::nextafter(std::ldexp(double(j), k), 1e9);
        }
    }
    QRandomGenerator random(20201116);
    for (int i = 0; i < 200000; ++i) {
        // Stored positions (six or seven decimals) and arbitrary doubles alike.
        const double degrees = random.bounded(360.0) - 180;
        values << std::round(degrees * 1e6) / 1e6 << std::round(degrees * 1e7) / 1e7 << degrees;
        // Any bit pattern: very large and very small numbers, now and then infinity or NaN.
        values << std::bit_cast<double>(random.generate64());
    }
    for (double value : values) {
        // Compares text and not numbers, so NaN and the sign of zero are covered too.
        if (fastText(value) != genericText(value))
            QFAIL(qPrintable(QStringLiteral("%1: %2 instead of %3")
                                 .arg(value, 0, 'g', 17)
                                 .arg(fastText(value), genericText(value))));
    }
}

void TestGeo::color_data()
{
    QTest::addColumn<double>("speedMS");
    QTest::addColumn<bool>("oneColor");
    QTest::addColumn<QString>("color");
    // With oneColor set the speed plays no part, not even a negative one.
    QTest::newRow("one colour, fast") << 30.0 << true << "red";
    QTest::newRow("one colour, standing") << 0.0 << true << "red";
    QTest::newRow("one colour, negative") << -1.0 << true << "red";
    QTest::newRow("108 km/h") << 30.0 << false << "#00d131";
    // A band begins above its limit: exactly 100 km/h still has the colour of the band from 80 to
    // 100, the same as 90 km/h.
    QTest::newRow("exactly 100 km/h") << 100 / 3.6 << false << "#69d100";
    QTest::newRow("90 km/h") << 25.0 << false << "#69d100";
    QTest::newRow("72 km/h") << 20.0 << false << "#a4d100";
    QTest::newRow("45 km/h") << 12.5 << false << "#d1c300";
    QTest::newRow("27 km/h") << 7.5 << false << "#d19d00";
    QTest::newRow("10.8 km/h") << 3.0 << false << "#d14600";
    // The same rule at the lowest limit: 10 km/h counts as slow.
    QTest::newRow("exactly 10 km/h") << 10 / 3.6 << false << "#570000";
    QTest::newRow("9 km/h") << 2.5 << false << "#570000";
    QTest::newRow("standing") << 0.0 << false << "#570000";
    QTest::newRow("negative") << -1.0 << false << "#570000";
    // NaN is above no limit and so ends in the lowest band.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false << "#570000";
}

void TestGeo::color()
{
    QFETCH(double, speedMS);
    QFETCH(bool, oneColor);
    QFETCH(QString, color);
    QCOMPARE(QString::fromLatin1(geo::getColorBySpeed(speedMS, oneColor)), color);
}

void TestGeo::position_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<int>("fault");
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Stores the fault as an int, which the table takes without registering the enum with Qt.
    const auto row = [](const char* name, double lat, double lon, geo::PositionFault fault) {
        QTest::newRow(name) << lat << lon << int(fault);
    };
    using F = geo::PositionFault;
    row("Moscow", 55.75, 37.62, F::None);
    // The limits themselves are valid: 90 and 180 are included.
    row("poles and date line are positions", 90.0, 180.0, F::None);
    row("south pole, west date line", -90.0, -180.0, F::None);
    row("on the equator", 0.0, 9.0, F::None);
    row("on the prime meridian", 51.48, 0.0, F::None);
    // Only both values at exactly zero make the ZeroZero fault.
    row("a hair off 0,0", 0.0, 1e-9, F::None);
    row("latitude 91", 91.0, 10.0, F::LatitudeOutOfRange);
    // The smallest double above 90, so the limit allows no tolerance.
    row("latitude just past the pole", std::nextafter(90.0, 91.0), 10.0, F::LatitudeOutOfRange);
    row("latitude -90.5", -90.5, 10.0, F::LatitudeOutOfRange);
    row("huge latitude", 1e300, 10.0, F::LatitudeOutOfRange);
    row("longitude 181", 50.0, 181.0, F::LongitudeOutOfRange);
    row("longitude -180.01", 50.0, -180.01, F::LongitudeOutOfRange);
    // With both out of range the latitude is the one reported.
    row("both out of range", 91.0, 181.0, F::LatitudeOutOfRange);
    row("exactly 0,0", 0.0, 0.0, F::ZeroZero);
    // -0.0 equals 0.0, so the sign makes no difference.
    row("0,0 with a negative zero", -0.0, 0.0, F::ZeroZero);
    // Infinity also lies outside the range, yet NotFinite takes precedence.
    row("infinite latitude", inf, 10.0, F::NotFinite);
    row("NaN longitude", 50.0, std::nan(""), F::NotFinite);
}

void TestGeo::position()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(int, fault);
    QCOMPARE(int(geo::positionFault(latitude, longitude)), fault);
}

void TestGeo::plausibleSpeed_data()
{
    QTest::addColumn<double>("speedMS");
    QTest::addColumn<bool>("plausible");
    QTest::newRow("standing") << 0.0 << true;
    QTest::newRow("reversing") << -2.0 << true;
    QTest::newRow("motorway") << 36.0 << true;
    // The limit itself is still plausible; 139 m/s in the next row is 500.4 km/h and no longer is.
    QTest::newRow("500 km/h") << 500 / 3.6 << true;
    QTest::newRow("just above 500 km/h") << 139.0 << false;
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << false;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false;
}

void TestGeo::plausibleSpeed()
{
    QFETCH(double, speedMS);
    QFETCH(bool, plausible);
    QCOMPARE(geo::isPlausibleSpeed(speedMS), plausible);
}

// Every move adds its distance, but only a positive and plausible speed enters the maximum and the
// average.
void TestGeo::figures()
{
    geo::TrackFigures first;
    first.addMove(100, 10);
    first.addMove(50, 0);   // standing: distance only
    first.addMove(20, -1);  // reversing: distance only
    first.addMove(30, 1e9); // a sensor glitch: distance only, counted
    // 100 + 50 + 20 + 30. The average below is 10 / 1, as one speed of four was counted.
    QCOMPARE(first.distance(), 200.0);
    QCOMPARE(first.maxSpeed(), 10.0);
    QCOMPARE(first.averageSpeed(), 10.0);
    QCOMPARE(first.implausibleSpeeds(), 1);

    geo::TrackFigures second;
    // No speeds yet: zero and not the NaN of a division by zero.
    QCOMPARE(second.averageSpeed(), 0.0);
    second.addMove(10, 20);
    second.addMove(10, std::numeric_limits<double>::max());
    // Joins two totals: distances and counts add up, the larger maximum stays. The average is (10
    // + 20) / 2 = 15, taken over the counted speeds; weighting them by distance would give about
    // 10.9.
    first.append(second);
    QCOMPARE(first.distance(), 220.0);
    QCOMPARE(first.maxSpeed(), 20.0);
    QCOMPARE(first.averageSpeed(), 15.0);
    QCOMPARE(first.speedCount(), 2);
    QCOMPARE(first.implausibleSpeeds(), 2);
    QCOMPARE(geo::implausibleSpeedsNote(2),
             QStringLiteral("2 speeds above 500 km/h left out of the maximum and the average"));
    // No note when nothing was left out.
    QCOMPARE(geo::implausibleSpeedsNote(0), QString());
}

// Distances and speeds as each of the units reads them, with their names
// and the texts that say a speed limit in them.
void TestGeo::units_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("metres");
    QTest::addColumn<double>("speedMS");
    QTest::addColumn<QString>("distance"); // three decimals
    QTest::addColumn<QString>("speed");    // three decimals
    QTest::addColumn<QString>("distanceSymbol");
    QTest::addColumn<QString>("speedSymbol");
    QTest::addColumn<QString>("limit"); // 500 km/h, in whole units
    // The units travel as ints in the table and are cast back in units().
    const int km = int(geo::Units::Kilometres);
    const int mi = int(geo::Units::Miles);
    QTest::newRow("a mile at 1 mph, in km") << km << 1609.344 << 0.44704 << "1.609" << "1.609"
                                           << "km" << "km/h" << "500";
    // 1609.344 m is one mile and 0.44704 m/s one mile per hour. The limit of 500 km/h is 310.69
    // mph, shown as 311.
    QTest::newRow("a mile at 1 mph, in miles") << mi << 1609.344 << 0.44704 << "1.000" << "1.000"
                                              << "mi" << "mph" << "311";
    QTest::newRow("a marathon at 90 km/h, in km") << km << 42195.0 << 25.0 << "42.195" << "90.000"
                                                  << "km" << "km/h" << "500";
    QTest::newRow("a marathon at 90 km/h, in miles") << mi << 42195.0 << 25.0 << "26.219"
                                                     << "55.923" << "mi" << "mph" << "311";
    QTest::newRow("standing, in miles") << mi << 0.0 << 0.0 << "0.000" << "0.000" << "mi"
                                        << "mph" << "311";
    // The sign survives the conversion: -2 m/s is -7.2 km/h, or -4.474 mph.
    QTest::newRow("reversing, in miles") << mi << 0.0 << -2.0 << "0.000" << "-4.474" << "mi"
                                         << "mph" << "311";
}

void TestGeo::units()
{
    QFETCH(int, units);
    QFETCH(double, metres);
    QFETCH(double, speedMS);
    QFETCH(QString, distance);
    QFETCH(QString, speed);
    QFETCH(QString, distanceSymbol);
    QFETCH(QString, speedSymbol);
    QFETCH(QString, limit);
    const auto in = geo::Units(units);
    QCOMPARE(QString::number(geo::distanceIn(metres, in), 'f', 3), distance);
    QCOMPARE(QString::number(geo::speedIn(speedMS, in), 'f', 3), speed);
    // km/h is what the colours' bands and the plausible limit are given in.
    QCOMPARE(QString::number(geo::kmhIn(geo::toKmh(speedMS), in), 'f', 3), speed);
    // In kilometres every figure is what it always was.
    if (in == geo::Units::Kilometres) {
        QCOMPARE(geo::distanceIn(metres, in), metres / 1000.0);
        QCOMPARE(geo::speedIn(speedMS, in), geo::toKmh(speedMS));
    }
    QCOMPARE(geo::distanceSymbol(in), distanceSymbol);
    QCOMPARE(geo::speedSymbol(in), speedSymbol);
    QCOMPARE(geo::wholeSpeedText(geo::maxPlausibleSpeedKmh, in), limit);
    // A count of one takes the singular; figures() checks the plural.
    QCOMPARE(geo::implausibleSpeedsNote(1, in),
             QStringLiteral("1 speed above %1 %2 left out of the maximum and the average")
                 .arg(limit, speedSymbol));
    QCOMPARE(geo::positionFaultText(geo::PositionFault::JumpOffTrack, in),
             QStringLiteral("a jump off the track at over %1 %2").arg(limit, speedSymbol));
    QCOMPARE(geo::implausibleSpeedsNote(0, in), QString());
}

void TestGeo::unitsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("units"); // -1: none
    QTest::newRow("km") << "km" << int(geo::Units::Kilometres);
    QTest::newRow("mi") << "mi" << int(geo::Units::Miles);
    // The name has to match exactly: other spellings, capitals and a leading space are all
    // refused.
    QTest::newRow("spelt out") << "miles" << -1;
    QTest::newRow("capitals") << "MI" << -1;
    QTest::newRow("a space") << " km" << -1;
    QTest::newRow("a speed") << "mph" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestGeo::unitsNamed()
{
    QFETCH(QString, name);
    QFETCH(int, units);
    const std::optional<geo::Units> named = geo::unitsNamed(name);
    QCOMPARE(named ? int(*named) : -1, units);
    // An accepted name is also the symbol shown with distances, so the two must change together.
    if (named)
        QCOMPARE(geo::distanceSymbol(*named), name);
}

QTEST_GUILESS_MAIN(TestGeo)
#include "test_geo.moc"
