/*
 * Checks how a list of position fixes becomes a map page, through the pure text helpers, the page
 * templates, the credentials and the walk over the rows. Tests of the walk build a Track in
 * memory, wrap it with rowsOf, pass it to draw and compare the script lines, figures and log found
 * in the Result. The thinning and cap tests depend on exact row counts, since one row more moves a
 * track into another band or past the cap. The template tests compare a page with a baseline page,
 * so that just the inserted value may differ. The last test writes a real database and requires
 * that drawing it as a stream gives the same page, log and error as fetching the rows first.
 */
#include "geo/color.h"
#include "geo/coordinate.h"
#include "geo/distance.h"
#include "map/credentials.h"
#include "map/densitypage.h"
#include "map/line.h"
#include "map/overlays.h"
#include "map/stats.h"
#include "map/templates.h"
#include "map/walk.h"
#include "map/range.h"
#include "map/thinning.h"
#include "store/fixes.h"

#include "heldrows.h"
#include "trackfile.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <optional>

// Qt Test keeps table values as QVariant, which needs these types declared before addColumn and
// QFETCH use them. Track needs no line of its own, because a QList of a declared type is known to
// the meta-type system already.
Q_DECLARE_METATYPE(store::Fix)
Q_DECLARE_METATYPE(map::Credentials)
Q_DECLARE_METATYPE(map::DrawOptions)
using Track = QList<store::Fix>;

namespace {

// In metres; it turns a hop's length into an angle. One degree of latitude comes to about 111195
// m.
constexpr double earthRadius = 6371000.0;
const map::Credentials noCredentials;

// A fetch without a bad row, where the count equals the fixes held. badRow sets the two apart
// afterwards to imitate a fetch that ended early.
testsupport::FixRows rowsOf(const Track& track)
{
    testsupport::FixRows rows;
    rows.path = QStringLiteral("test.db");
    for (const store::Fix& fix : track)
        rows.fixes.push_back(fix);
    rows.count = track.size();
    return rows;
}

// Builds a track northwards along one meridian, hop by hop.
class Walker {
public:
    // The track holds a fix from the start, so last() in the methods below has something to
    // return. The speed given here belongs to the first row, which has no hop before it.
    explicit Walker(double speed = 0, double latitude = 55.75, double longitude = 37.6)
    {
        track_.append({speed, latitude, longitude});
    }
    // The next fix metres further north.
    Walker& north(double metres, double speed = 0)
    {
        // The new fix is built in full before append may move the list's storage, so this
        // reference is still valid when it is read.
        const store::Fix& last = track_.last();
        // Metres over the radius is the angle in radians, and 180 over pi makes it degrees: 100 m
        // gives about 0.000899 degrees. The longitude stays, so the hop's length does not depend
        // on the latitude.
        track_.append({speed, last.latitude + metres / earthRadius * 180.0 / M_PI, last.longitude});
        return *this;
    }
    // The next fix at the nearest latitude that getDistance puts at least
    // metres away: the hop is exactly the limit as far as doubles allow.
    Walker& northAtLeast(double metres, double speed = 0)
    {
        const store::Fix last = track_.last();
        // Only a first estimate: rounding can put it on either side of the wanted distance, so one
        // loop corrects upwards and the other downwards.
        double latitude = last.latitude + metres / earthRadius * 180.0 / M_PI;
        const auto distance = [&](double lat) {
            return geo::getDistance(lat, last.longitude, last.latitude, last.longitude);
        };
        // Climbs one double at a time until the distance reaches the limit.
        while (distance(latitude) < metres)
            latitude = std::nextafter(latitude, 90.0);
        // Goes back down as long as the next lower double still reaches the limit. Without this an
        // estimate that lies too high would stay, and the hop would not sit on the edge that the
        // test of the 150 m gap needs.
        while (distance(std::nextafter(latitude, -90.0)) >= metres)
            latitude = std::nextafter(latitude, -90.0);
        track_.append({speed, latitude, last.longitude});
        return *this;
    }
    const Track& track() const { return track_; }
    // Lets a whole chain initialise a Track, as in Walker().north(100). The chain returns a
    // reference to a temporary, and the list is copied out before that temporary ends with the
    // statement.
    operator Track() const { return track_; }

private:
    Track track_;
};

// n fixes about 1.1 m apart, all closer than the gap limit.
Track closeFixes(qsizetype n, double speed = 10)
{
    Track track;
    track.reserve(n);
    // A step of 0.00001 degrees keeps even the longest track, 500001 rows, between latitudes 50
    // and 55, so no hop is a gap and no latitude leaves the globe.
    for (qsizetype i = 0; i < n; ++i)
        track.append({speed, 50.0 + double(i) * 1e-5, 10.0});
    return track;
}

// The script call expected for one segment. Callers pass the current fix first and the one before
// it second, the order in which the walk writes them.
QString line(const store::Fix& from, const store::Fix& to, const char* color)
{
    return QStringLiteral("addLine(%1, %2, %3, %4, \"%5\");")
        .arg(geo::formatCoordinate(from.latitude), geo::formatCoordinate(from.longitude),
             geo::formatCoordinate(to.latitude), geo::formatCoordinate(to.longitude),
             QLatin1String(color));
}

// The line that centres the view, expected on the last row walked, whether or not a segment ends
// there.
QString moveTo(const store::Fix& fix)
{
    return QStringLiteral("moveToLocation(%1, %2);")
        .arg(geo::formatCoordinate(fix.latitude), geo::formatCoordinate(fix.longitude));
}

// A drawing together with what the tests read out of it: the log as it was reported and the script
// calls found in the page, without their line ends.
struct Result {
    map::Drawing drawing;
    QStringList log;
    QStringList lines; // the addLine lines of the page
    QString move;      // its moveToLocation line
};

// Runs the walk and picks the generated calls out of the page. A line counts only when the call
// stands at its very start, so a mention of the name further along a line is not taken for a
// segment.
Result draw(const testsupport::FixRows& rows, const map::DrawOptions& options)
{
    Result result;
    result.drawing = testsupport::drawTrack(rows, options, noCredentials,
                                    [&](const QString& text) { result.log.append(text); });
    // The page ends its lines with CR LF. Splitting at the LF leaves a CR at the end of each
    // piece, which chopped(1) removes below.
    const QList<QByteArray> pieces = result.drawing.html.split('\n');
    for (const QByteArray& piece : pieces) {
        if (piece.startsWith("addLine("))
            result.lines.append(QString::fromLatin1(piece.chopped(1)));
        else if (piece.startsWith("moveToLocation("))
            result.move = QString::fromLatin1(piece.chopped(1));
    }
    return result;
}

// For tests that need no additions: fit, markers, legend and scale keep the defaults of
// DrawOptions.
Result draw(const testsupport::FixRows& rows, bool oneColor, bool optimize)
{
    return draw(rows, {oneColor, optimize});
}

// The text of a single-quoted script string made by map::scriptString,
// starting at from; empty when it holds anything but its plain characters
// and \uXXXX escapes.
std::optional<QString> readScriptString(const QString& text, qsizetype from, qsizetype* end)
{
    // A start beyond the text or on anything but a quote is refused. On a refusal the end position
    // is left as the caller set it.
    if (from >= text.size() || text[from] != QLatin1Char('\''))
        return std::nullopt;
    QString value;
    // The punctuation allowed to stand unescaped. Characters such as a double quote, an angle
    // bracket, an ampersand, a question mark or an at sign have to arrive as escapes, or the
    // string is refused.
    const QString plain = QStringLiteral(" ,./:-_{}");
    for (qsizetype i = from + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        // The first bare quote ends the string, and the end position is the one after it. Had a
        // quote of the value slipped through unescaped, the text returned would be too short and
        // the caller's comparison would fail.
        if (c == QLatin1Char('\'')) {
            *end = i + 1;
            return value;
        }
        if (c == QLatin1Char('\\') && text.mid(i + 1, 1) == QLatin1String("u")) {
            bool ok = false;
            // Four hex digits make one UTF-16 unit. A character beyond the basic plane comes as
            // two escapes, and the two units appended one after the other form it again.
            value += QChar(text.mid(i + 2, 4).toUShort(&ok, 16));
            if (!ok)
                return std::nullopt;
            // The escape is six characters long: five are skipped here and the sixth by the loop.
            // With the backslash at 10, the next character read is at 16.
            i += 5;
        } else if (c.unicode() < 0x80 && (c.isLetterOrNumber() || plain.contains(c))) {
            // Reached by ASCII characters alone: isLetterOrNumber also accepts letters of other
            // scripts, which is why the condition tests the code first.
            value += c;
        } else {
            return std::nullopt;
        }
    }
    // The text ended before a closing quote.
    return std::nullopt;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is called first to fill
// a table, and the test of the same name then runs once for each row of it, so the two names must
// stay in step.
class TestMap : public QObject {
    Q_OBJECT

private slots:
    void optimizeCounter_data();
    void optimizeCounter();
    void lineText_data();
    void lineText();
    void walk_data();
    void walk();
    void thinningBands_data();
    void thinningBands();
    void thinningAverages_data();
    void thinningAverages();
    void segmentCap_data();
    void segmentCap();
    void statistics_data();
    void statistics();
    void badRow_data();
    void badRow();
    void pageLayout();
    void statsLabel_data();
    void statsLabel();
    void groupedDistance_data();
    void groupedDistance();
    void templateHalves_data();
    void templateHalves();
    void templateAddresses();
    void tokenPageIsUnchanged();
    void tileLayers_data();
    void tileLayers();
    void customTilesStayInTheirStrings_data();
    void customTilesStayInTheirStrings();
    void additions_data();
    void additions();
    void speedLegendIsTheColourScale();
    void scaleBarInMiles();
    void endLabels_data();
    void endLabels();
    void credentialsStayInTheirAddress_data();
    void credentialsStayInTheirAddress();
    void credentialsLoad();
    void streamedRange_data();
    void streamedRange();

private:
    // Holds the track databases that streamedRange writes. It lives as long as the test object and
    // removes its contents when it is destroyed.
    QTemporaryDir dir_;
};

void TestMap::optimizeCounter_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("counter");
    // Both sides of each limit: a band includes its upper end, so 20000 rows still give 5 and
    // 20001 give 10. The function answers 5 for short tracks too; that 1000 rows are not thinned
    // at all is decided elsewhere and checked in thinningBands.
    const QList<QPair<int, int>> cases = {
        {0, 5},        {1000, 5},     {1001, 5},     {20000, 5},      {20001, 10},   {50000, 10},
        {50001, 20},   {100000, 20},  {100001, 50},  {200000, 50},    {200001, 100}, {300000, 100},
        {300001, 150}, {500000, 150}, {500001, 200}, {12000000, 200},
    };
    for (const auto& [rows, counter] : cases)
        QTest::addRow("%d", rows) << rows << counter;
}

void TestMap::optimizeCounter()
{
    QFETCH(int, rows);
    QFETCH(int, counter);
    QCOMPARE(map::getOptimizeCounter(rows), counter);
}

void TestMap::lineText_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("oneColor");
    QTest::addColumn<QString>("text");
    // Coordinates are written with twelve decimals, padded with zeros. The colour is filled in for
    // each row of the table.
    const QString base = QStringLiteral(
        "addLine(55.821604000000, 37.603613000000, 55.821474000000, 37.635702000000, \"%1\");");
    QTest::newRow("one colour") << 30.0 << true << base.arg(QLatin1String("red"));
    // In one colour the speed has no say, so even a negative speed gives red.
    QTest::newRow("one colour, standing") << -1.0 << true << base.arg(QLatin1String("red"));
    QTest::newRow("by speed, fast") << 30.0 << false << base.arg(QLatin1String("#00d131"));
    QTest::newRow("by speed, standing") << 0.0 << false << base.arg(QLatin1String("#570000"));
}

void TestMap::lineText()
{
    QFETCH(double, speed);
    QFETCH(bool, oneColor);
    QFETCH(QString, text);
    QCOMPARE(map::buildLineHTML(55.821604, 37.603613, 55.821474, 37.635702, speed, oneColor), text);
    // The page already holds a byte, which shows that the appending form keeps what is there and
    // adds the same text as buildLineHTML, with no line end.
    QByteArray page("x");
    map::appendLineHTML(page, 55.821604, 37.603613, 55.821474, 37.635702, speed, oneColor);
    QCOMPARE(page, "x" + text.toLatin1());
}

// Tracks short enough to escape thinning, so each expected line can be named by its two rows. In
// the lists, line(t[1], t[0]) is the hop into row 1.
void TestMap::walk_data()
{
    QTest::addColumn<Track>("track");
    QTest::addColumn<bool>("oneColor");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("label");

    // The label when no distance to speak of was covered and no speed counted. Distances below 500
    // m also read as 0 km, so several drawn tracks share it.
    const QString zero =
        QStringLiteral("Total distance: 0 km, Max speed: 0.00 km/h Avr speed: 0.00 km/h");
    {
        const Track t = Walker(5);
        QTest::newRow("one row: nothing drawn, centred on it")
            << t << true << QStringList() << zero;
    }
    {
        const Track t = Walker().north(149.9, 1);
        // The speed of 1 m/s at the end of the hop reads as 3.60 km/h, and is both the maximum and
        // the mean.
        QTest::newRow("149.9 m hop is drawn, current fix back to the one before")
            << t << true << QStringList{line(t[1], t[0], "red")}
            << QStringLiteral("Total distance: 0 km, Max speed: 3.60 km/h Avr speed: 3.60 km/h");
    }
    {
        // The limit itself counts as a gap, so the hop must not fall short of 150 m by a rounding
        // error. That is why northAtLeast is used here and plain north for the neighbours 0.1 m
        // away.
        const Track t = Walker().northAtLeast(150);
        QTest::newRow("150 m hop is a gap") << t << true << QStringList() << zero;
    }
    {
        const Track t = Walker().north(150.1);
        QTest::newRow("150.1 m hop is a gap") << t << true << QStringList() << zero;
    }
    {
        // 200 m drawn, 1400 m jumped: 1.6 km, shown as 2 only when the jump counts.
        const Track t = Walker().north(100).north(1400).north(100);
        QTest::newRow("a jump is not drawn but counts for the distance")
            << t << true << QStringList{line(t[1], t[0], "red"), line(t[3], t[2], "red")}
            << QStringLiteral("Total distance: 2 km, Max speed: 0.00 km/h Avr speed: 0.00 km/h");
    }
    {
        // The first row's 50 m/s must leave no trace: counted, it would raise the maximum to 180
        // km/h. The other three average 20 m/s, which is 72 km/h.
        const Track t = Walker(50).north(10, 10).north(10, 20).north(10, 30);
        QTest::newRow("mean of 10, 20, 30; colour of the current fix")
            << t << false
            << QStringList{line(t[1], t[0], "#d19d00"), line(t[2], t[1], "#a4d100"),
                           line(t[3], t[2], "#00d131")}
            << QStringLiteral("Total distance: 0 km, Max speed: 108.00 km/h Avr speed: 72.00 km/h");
    }
    {
        const Track t = Walker(40).north(10, 0);
        QTest::newRow("the first row's speed counts for nothing")
            << t << false << QStringList{line(t[1], t[0], "#570000")} << zero;
    }
    {
        // Only 10 and 20 m/s enter the mean, giving 15 m/s or 54 km/h. The hops at 0 and -5 are
        // still drawn, in the slowest colour.
        const Track t = Walker(0).north(10, 10).north(10, 0).north(10, -5).north(10, 20);
        QTest::newRow("speeds of 0 and below leave both speeds alone")
            << t << false
            << QStringList{line(t[1], t[0], "#d19d00"), line(t[2], t[1], "#570000"),
                           line(t[3], t[2], "#570000"), line(t[4], t[3], "#a4d100")}
            << QStringLiteral("Total distance: 0 km, Max speed: 72.00 km/h Avr speed: 54.00 km/h");
    }
    {
        // The first row has no move before it: its speed is in neither
        // figure, so the mean never exceeds the maximum.
        const Track t = Walker(40).north(10, 10).north(10, 30);
        QTest::newRow("the mean leaves out the first row as the maximum does")
            << t << true << QStringList{line(t[1], t[0], "red"), line(t[2], t[1], "red")}
            << QStringLiteral("Total distance: 0 km, Max speed: 108.00 km/h Avr speed: 72.00 km/h");
    }
    {
        // Ids ascending, moving back and forth: drawn strictly in the given order.
        Track t = Walker().north(50).north(50);
        // The rows now stand at 0, 100 and 50 m. Both hops stay below the gap limit, so a walk
        // that sorted the rows would draw other lines.
        t.swapItemsAt(1, 2);
        QTest::newRow("rows are drawn in the order given")
            << t << true << QStringList{line(t[1], t[0], "red"), line(t[2], t[1], "red")} << zero;
    }
}

void TestMap::walk()
{
    QFETCH(Track, track);
    QFETCH(bool, oneColor);
    QFETCH(QStringList, lines);
    QFETCH(QString, label);

    // Thinning is switched on, yet these tracks are far too short for it to start.
    const Result result = draw(rowsOf(track), oneColor, true);
    QCOMPARE(result.lines, lines);
    QCOMPARE(result.drawing.segments, lines.size());
    // The centre is the last row even when the hop into it was a gap and drew nothing.
    QCOMPARE(result.move, moveTo(track.last()));
    QCOMPARE(map::statsLabel(result.drawing.stats, QLocale::c()), label);
    // The whole log is compared, so a line about an optimization counter would fail the test too.
    QCOMPARE(result.log,
             (QStringList{QStringLiteral("Build points: %1").arg(track.size()),
                          QStringLiteral("total points on map: %1").arg(lines.size())}));
}

void TestMap::thinningBands_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("optimize");
    QTest::addColumn<int>("counter"); // 0: no thinning
    QTest::addColumn<int>("segments");

    // All rows close: one segment per counter + 1 rows after the first.
    QTest::newRow("1000 rows are not thinned") << 1000 << true << 0 << 999;
    // The division drops the remainder: 1000 rows after the first make 166 groups of six, and the
    // last 4 rows put out no segment.
    QTest::newRow("1001 rows, counter 5") << 1001 << true << 5 << 1000 / 6;
    QTest::newRow("1001 rows, option cleared") << 1001 << false << 0 << 1000;
    QTest::newRow("20000 rows, counter 5") << 20000 << true << 5 << 19999 / 6;
    QTest::newRow("20001 rows, counter 10") << 20001 << true << 10 << 20000 / 11;
    QTest::newRow("50001 rows, counter 20") << 50001 << true << 20 << 50000 / 21;
    QTest::newRow("100001 rows, counter 50") << 100001 << true << 50 << 100000 / 51;
    QTest::newRow("200001 rows, counter 100") << 200001 << true << 100 << 200000 / 101;
    QTest::newRow("300001 rows, counter 150") << 300001 << true << 150 << 300000 / 151;
    // With counter 200 a segment takes 201 rows: 500000 / 201 gives 2487.
    QTest::newRow("500001 rows, counter 200") << 500001 << true << 200 << 500000 / 201;
}

void TestMap::thinningBands()
{
    QFETCH(int, rows);
    QFETCH(bool, optimize);
    QFETCH(int, counter);
    QFETCH(int, segments);

    // The fixes lie so close together that no hop is a gap. A jump would not advance the step, and
    // the simple division in the table would no longer hold.
    const Track track = closeFixes(rows);
    const Result result = draw(rowsOf(track), true, optimize);
    QCOMPARE(result.drawing.segments, segments);
    QCOMPARE(result.lines.size(), segments);
    QStringList log{QStringLiteral("Build points: %1").arg(rows)};
    // The counter is logged between the two other lines, and only when the walk thins.
    if (counter)
        log.append(QStringLiteral("Use optimization counter: %1").arg(counter));
    log.append(QStringLiteral("total points on map: %1").arg(segments));
    QCOMPARE(result.log, log);
    // The rows left over after the last full group draw nothing, but the view still centres on the
    // very last row rather than on the last segment's end.
    QCOMPARE(result.move, moveTo(track.last()));
}

void TestMap::thinningAverages_data()
{
    QTest::addColumn<Track>("track");
    QTest::addColumn<QStringList>("firstLines");

    // Latitudes 50 + k/1024 degrees (108.6 m apart) and speeds of k m/s keep
    // every running halving exact. Counter 5: rows 1-5 fold into the averaged
    // point (4.03125/1024), row 6 puts out averaged -> anchor (row 0) and only
    // moves the anchor; rows 7-11 fold on into the same averaged point
    // (9.9697265625/1024) and row 12 puts out the second segment.
    Track steady;
    // 1001 rows is the shortest track that is thinned. The average starts from row 0's value 0 and
    // halves with each row: 0.5, 1.25, 2.125, 3.0625 and, after row 5, 4.03125, all in units of
    // 1/1024 degree.
    for (int k = 0; k < 1001; ++k)
        steady.append({double(k), 50.0 + k / 1024.0, 10.0});
    QTest::newRow("running halving, anchor follows")
        << steady
        << QStringList{QStringLiteral("addLine(50.003936767578, 10.000000000000, 50.000000000000, "
                                      "10.000000000000, \"#d14600\");"),
                       QStringLiteral("addLine(50.009736061096, 10.000000000000, 50.003936767578, "
                                      "10.000000000000, \"#d19d00\");")};

    // Row 4 jumps a degree north: it is neither drawn nor folded and the step
    // stays at 3, so rows 5 and 6 fill the fold and row 7 joins the anchor of
    // before the jump (row 0) to an average that already holds rows after it.
    Track jump;
    // Rows 1 to 3 bring the average to 50 + 2.125/1024. Row 5 makes it 50.5 + 3.5625/1024 and row
    // 6 makes it 50.75 + 4.78125/1024, which is 50.754669189453.
    for (int k = 0; k < 1001; ++k)
        jump.append({0.0, (k < 4 ? 50.0 : 51.0) + k / 1024.0, 10.0});
    // The segment spans about 84 km and is drawn all the same: the gap limit applies to the hop
    // between neighbouring rows, not to the distance from the average to the anchor.
    QTest::newRow("a jump does not move the anchor")
        << jump
        << QStringList{QStringLiteral("addLine(50.754669189453, 10.000000000000, 50.000000000000, "
                                      "10.000000000000, \"#570000\");")};
}

void TestMap::thinningAverages()
{
    QFETCH(Track, track);
    QFETCH(QStringList, firstLines);
    const Result result = draw(rowsOf(track), false, true);
    // Only the leading lines are compared. If the page had fewer, mid would return a shorter list
    // and the comparison would fail.
    QCOMPARE(result.lines.mid(0, firstLines.size()), firstLines);
}

void TestMap::segmentCap_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("lastRow"); // the row the view centres on
    QTest::addColumn<bool>("cut");
    // The cap takes effect once the count has passed 60000, so a drawing can hold 60001 segments.
    QTest::newRow("60001 rows: 60000 segments, not capped") << 60001 << 60000 << 60000 << false;
    // The last segment allowed falls on the last row. Nothing is left undrawn, so the drawing does
    // not count as cut.
    QTest::newRow("60002 rows: the last row puts out segment 60001")
        << 60002 << 60001 << 60001 << false;
    // Rows 60002 to 60099 remain undrawn, and the view centres on the last row walked, not on the
    // last row of the track.
    QTest::newRow("60100 rows stop at row 60001") << 60100 << 60001 << 60001 << true;
}

void TestMap::segmentCap()
{
    QFETCH(int, rows);
    QFETCH(int, segments);
    QFETCH(int, lastRow);
    QFETCH(bool, cut);

    // Speeds rise row by row: the statistics cover every row, wherever the
    // drawing stopped.
    Track track = closeFixes(rows);
    for (int i = 0; i < rows; ++i)
        track[i].speedMS = i / 1000.0;
    // Without thinning. With it, 60100 rows would give 2861 segments and never come near the cap.
    const Result result = draw(rowsOf(track), true, false);
    QCOMPARE(result.drawing.segments, segments);
    QCOMPARE(result.lines.size(), segments);
    QCOMPARE(result.log.last(), QStringLiteral("total points on map: %1").arg(segments));
    QCOMPARE(result.move, moveTo(track[lastRow]));
    QCOMPARE(result.drawing.cut, cut);
    // For 60100 rows this is 60.099 m/s; figures that stopped with the drawing would end at
    // 60.001.
    QCOMPARE(result.drawing.stats.maxSpeed, (rows - 1) / 1000.0);
    // Added up hop by hop over all rows, in the order of the track and with the newer fix first,
    // so that the sum can be compared with the walk's own.
    double distance = 0;
    for (int i = 1; i < rows; ++i)
        distance += geo::getDistance(track[i].latitude, track[i].longitude, track[i - 1].latitude,
                                     track[i - 1].longitude);
    QCOMPARE(result.drawing.stats.totalDistance, distance);
}

void TestMap::statistics_data()
{
    QTest::addColumn<Track>("track");
    QTest::addColumn<bool>("optimize");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("cut");

    // An hour at 90 km/h, then twenty minutes at 30 km/h, one fix a second:
    // the mean is 75 km/h. Halving would give the last minutes nearly all the
    // weight and read about 30 km/h.
    Walker steady(0);
    // 3600 hops of 25 m make 90 km, and the 1200 below add 10 km. The mean over the 4800 hops is
    // 20.83 m/s, or 75 km/h.
    for (int k = 0; k < 3600; ++k)
        steady.north(25, 25);
    for (int k = 0; k < 1200; ++k)
        steady.north(25.0 / 3, 25.0 / 3);
    const QString steadyLabel =
        QStringLiteral("Total distance: 100 km, Max speed: 90.00 km/h Avr speed: 75.00 km/h");
    // Both rows expect one label: 4801 rows are thinned with counter 5, and that may change the
    // lines drawn but not the figures.
    QTest::newRow("steady drive, thinned") << steady.track() << true << steadyLabel << false;
    QTest::newRow("steady drive, not thinned") << steady.track() << false << steadyLabel << false;

    // 100 km drawn only as far as the cap: the figures still cover all of it.
    Walker far(0);
    // 80000 hops of 1.25 m. The faster speed begins at row 60001, just where the drawing reaches
    // its cap, so figures taken from the drawn part alone would show a mean of about 36 km/h
    // instead of 63.
    for (int k = 0; k < 80000; ++k)
        far.north(1.25, k < 60000 ? 10 : 40);
    QTest::newRow("past the cap: every row counts")
        << far.track() << false
        << QStringLiteral("Total distance: 100 km, Max speed: 144.00 km/h Avr speed: 63.00 km/h")
        << true;
    // Counter 20 turns the 80000 hops into 3809 segments, far below the cap.
    QTest::newRow("past the cap, thinned: nothing cut")
        << far.track() << true
        << QStringLiteral("Total distance: 100 km, Max speed: 144.00 km/h Avr speed: 63.00 km/h")
        << false;
}

void TestMap::statistics()
{
    QFETCH(Track, track);
    QFETCH(bool, optimize);
    QFETCH(QString, label);
    QFETCH(bool, cut);
    const Result result = draw(rowsOf(track), true, optimize);
    QCOMPARE(map::statsLabel(result.drawing.stats, QLocale::c()), label);
    QCOMPARE(result.drawing.cut, cut);
}

void TestMap::badRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("badRow");
    QTest::addColumn<bool>("optimize");
    QTest::addColumn<bool>("throws");
    // The bad row is an index from 0; here no good row comes before it, so the walk gets an empty
    // list of fixes.
    QTest::newRow("first row") << 5 << 0 << true << true;
    QTest::newRow("mid-walk") << 5 << 3 << true << true;
    // 2000 rows are thinned, so the error has to come through on that path of the walk as well.
    QTest::newRow("mid-walk while thinning") << 2000 << 1500 << true << true;
    // The statistics cover the rows past the cap too: they cannot leave one out.
    QTest::newRow("after the cap stopped the walk") << 60010 << 60005 << false << true;
}

void TestMap::badRow()
{
    QFETCH(int, rows);
    QFETCH(int, badRow);
    QFETCH(bool, optimize);
    QFETCH(bool, throws);

    // As fetchFixes hands it over: the good rows before the bad one, the full count.
    const Track track = closeFixes(badRow);
    testsupport::FixRows fetched = rowsOf(track);
    // The full count, not the number of fixes held: the log's first line reports it, and the
    // choice of the counter goes by it.
    fetched.count = rows;
    fetched.firstBad = store::BadValue{badRow, QStringLiteral("77"), QStringLiteral("latitude"),
                                       QStringLiteral("is empty (NULL)")};
    QStringList log;
    // The log is filled by reference, so what was reported before the exception can still be
    // examined after it.
    const auto run = [&] {
        return testsupport::drawTrack(fetched, {true, optimize}, noCredentials,
                              [&](const QString& text) { log.append(text); });
    };
    if (!throws) {
        QCOMPARE(run().segments, 60001);
        return;
    }
    try {
        run();
        // Reached only if the walk returned normally; it ends the test as failed.
        QFAIL("a bad row was walked over");
    } catch (const store::Error& e) {
        // The message is the one the bad value makes for the path that rowsOf sets, so the path
        // must have travelled with the rows.
        QCOMPARE(e.message(), fetched.firstBad->message(QStringLiteral("test.db")));
        QVERIFY(e.message().contains(QLatin1String("77")));
        QVERIFY(e.message().contains(QLatin1String("latitude")));
    }
    QCOMPARE(log.first(), QStringLiteral("Build points: %1").arg(rows));
    // The closing line belongs to a finished drawing and must be missing when the walk was broken
    // off.
    QVERIFY(!log.last().startsWith(QLatin1String("total points on map")));
}

void TestMap::pageLayout()
{
    const Track track = Walker(0).north(10, 10).north(10, 20);
    const Result result = draw(rowsOf(track), true, true);
    // The complete page byte for byte: first half, segments, centring line, second half, each
    // followed by CR LF. The template halves carry no line end of their own at the end, so it is
    // added here.
    const QByteArray expected = map::getTemplateBegin(noCredentials).toUtf8() + "\r\n"
                                + line(track[1], track[0], "red").toLatin1() + "\r\n"
                                + line(track[2], track[1], "red").toLatin1() + "\r\n"
                                + moveTo(track[2]).toLatin1() + "\r\n"
                                + map::getTemplateEnd(noCredentials).toUtf8() + "\r\n";
    QCOMPARE(result.drawing.html, expected);
}

void TestMap::statsLabel_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("maxSpeed");
    QTest::addColumn<double>("avgSpeed");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("label");
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    // 2.5 km reads as 2, since halves go to the even number; 3.5 goes to 4, 1.5 to 2 and 0.5 to 0
    // in the rows below. Speeds are given in m/s and shown times 3.6: 22.5 gives 81.00.
    QTest::newRow("example")
        << 2500.0 << 30.0 << 22.5 << c
        << "Total distance: 2 km, Max speed: 108.00 km/h Avr speed: 81.00 km/h";
    QTest::newRow("3500 m rounds to even 4")
        << 3500.0 << 0.0 << 0.0 << c
        << "Total distance: 4 km, Max speed: 0.00 km/h Avr speed: 0.00 km/h";
    QTest::newRow("1499 m") << 1499.0 << 0.0 << 0.0 << c
                            << "Total distance: 1 km, Max speed: 0.00 km/h Avr speed: 0.00 km/h";
    QTest::newRow("1500 m rounds to even 2")
        << 1500.0 << 0.0 << 0.0 << c
        << "Total distance: 2 km, Max speed: 0.00 km/h Avr speed: 0.00 km/h";
    QTest::newRow("500 m rounds to even 0")
        << 500.0 << 0.0 << 0.0 << c
        << "Total distance: 0 km, Max speed: 0.00 km/h Avr speed: 0.00 km/h";
    QTest::newRow("thousands are not grouped")
        << 1234567.0 << 500.0 << 400.0 << c
        << "Total distance: 1235 km, Max speed: 1800.00 km/h Avr speed: 1440.00 km/h";
    // The locale decides the decimal sign, while the distance keeps its plain digits even where
    // the locale would group them.
    QTest::newRow("decimal comma, no grouping")
        << 1234567.0 << 500.0 << 22.5 << german
        << "Total distance: 1235 km, Max speed: 1800,00 km/h Avr speed: 81,00 km/h";
}

void TestMap::statsLabel()
{
    QFETCH(double, distance);
    QFETCH(double, maxSpeed);
    QFETCH(double, avgSpeed);
    QFETCH(QLocale, locale);
    QFETCH(QString, label);
    QCOMPARE(map::statsLabel({distance, maxSpeed, avgSpeed}, locale), label);
}

void TestMap::groupedDistance_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("label");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("English")
        << 94014000.0 << english
        << "Total distance: 94,014 km, Max speed: 0.00 km/h Avr speed: 0.00 km/h";
    QTest::newRow("German")
        << 94014000.0 << german
        << "Total distance: 94.014 km, Max speed: 0,00 km/h Avr speed: 0,00 km/h";
    // 1234567.89 km is rounded to whole kilometres first and grouped afterwards.
    QTest::newRow("millions") << 1234567890.0 << english
                              << "Total distance: 1,234,568 km, Max speed: 0.00 km/h Avr speed: "
                                 "0.00 km/h";
    QTest::newRow("999 km, nothing to group")
        << 999000.0 << english
        << "Total distance: 999 km, Max speed: 0.00 km/h Avr speed: 0.00 km/h";
    QTest::newRow("exactly 1000 km") << 1000000.0 << english
                                     << "Total distance: 1,000 km, Max speed: 0.00 km/h Avr speed: "
                                        "0.00 km/h";
    // A locale that was told to leave out the separator is obeyed, even though the call asks for
    // grouping.
    QLocale noGrouping = english;
    noGrouping.setNumberOptions(QLocale::OmitGroupSeparator);
    QTest::newRow("grouping turned off") << 94014000.0 << noGrouping
                                         << "Total distance: 94014 km, Max speed: 0.00 km/h Avr "
                                            "speed: 0.00 km/h";
}

// The window groups the thousands of the distance; the command line (the
// default) keeps the plain digits of the rows above.
void TestMap::groupedDistance()
{
    QFETCH(double, distance);
    QFETCH(QLocale, locale);
    QFETCH(QString, label);
    QCOMPARE(map::statsLabel({distance, 0, 0}, locale, map::Thousands::Grouped), label);
    // rint rounds halves to even in the default rounding mode, as the label does. The comma after
    // the unit makes sure that the number was matched to its end.
    const QString plainDistance =
        QStringLiteral("Total distance: %1 km,").arg(qint64(std::rint(distance / 1000)));
    QVERIFY(map::statsLabel({distance, 0, 0}, locale).startsWith(plainDistance));
}

// Each template comes in two halves, before and after the generated lines. Their first and last
// lines fix where the page is divided.
void TestMap::templateHalves_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // The first half ends inside an open script element, so that the generated calls can follow
    // directly as script.
    QTest::newRow("OSM before") << map::getTemplateOSM(true, noCredentials) << "<!DOCTYPE html>"
                                << "\t}";
    QTest::newRow("OSM after") << map::getTemplateOSM(false, noCredentials) << "</script>"
                               << "</html>";
    QTest::newRow("Google before")
        << map::getTemplateGoogle(true, noCredentials) << "<!DOCTYPE html>"
        << "\t\t\t});";
    QTest::newRow("Google after") << map::getTemplateGoogle(false, noCredentials) << "}"
                                  << "</html>";
}

void TestMap::templateHalves()
{
    QFETCH(QString, text);
    QFETCH(QString, first);
    QFETCH(QString, last);
    // CR LF between lines, never a bare LF or CR, nothing after the last line.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("\r(?!\n)|(?<!\r)\n"))));
    // The code that joins the halves supplies the line end; one here as well would put an empty
    // line into the page.
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.first(), first);
    QCOMPARE(lines.last(), last);
}

void TestMap::templateAddresses()
{
    QCOMPARE(map::getTemplateEnd(noCredentials), QStringLiteral("</script>\r\n</body>\r\n</html>"));
    QCOMPARE(map::getTemplateGoogle(false, noCredentials),
             QStringLiteral("}\r\n</script>\r\n</head>\r\n<body>\r\n<div id=\"map\"></div>\r\n"
                            "</body>\r\n</html>"));
    // The pages that are drawn use the OSM template; the Google one is reached only through its
    // own function.
    QCOMPARE(map::getTemplateBegin(noCredentials), map::getTemplateOSM(true, noCredentials));

    const QString osm = map::getTemplateBegin(noCredentials);
    // The browser refuses a file whose hash differs from the integrity value. The version in the
    // address and the hash belong together and can only be changed as a pair.
    QVERIFY(osm.contains(QLatin1String(
        "href=\"https://unpkg.com/leaflet@1.7.1/dist/leaflet.css\" integrity=\"sha512-"
        "xodZBNTC5n17Xt2atTPuE1HxjVMSvLVW9ocqUKLsCC5CXdbqCmblAshOMAS6/keqq/"
        "sMZMZ19scR4PsZChSR7A==\" "
        "crossorigin=\"\"")));
    QVERIFY(osm.contains(
        QLatin1String("src=\"https://unpkg.com/leaflet@1.7.1/dist/leaflet.js\" integrity=\"sha512-"
                      "XQoYMqMTK8LvdxXYG3nZ448hOEQiglfqkJs1NOQV44cWnUrBc8PkAOcXy20w0vlaXaVUearIOBhi"
                      "XZ5V3ynxwA==\" "
                      "crossorigin=\"\"")));
    // The view before the centring call moves it to the track.
    QVERIFY(
        osm.contains(QLatin1String("var mymap = L.map('mapid').setView([51.505, -0.09], 13);")));
    // The quote right after the token shows that the address ends with it.
    QVERIFY(map::getTemplateBegin({QStringLiteral("pk.t"), QString()})
                .contains(QLatin1String("/styles/v1/{id}/tiles/{z}/{x}/{y}?access_token=pk.t',")));
    QVERIFY(osm.contains(QLatin1String("<body oncontextmenu=\"return false;\">")));

    const QString google = map::getTemplateGoogle(true, noCredentials);
    QVERIFY(google.contains(QLatin1String("/v3/polyfill.min.js?features=default\"></script>")));
    // The historic polyfill host was taken over and served malicious code.
    QVERIFY(!google.contains(QLatin1String("polyfill.io/")));
    QVERIFY(google.contains(
        QLatin1String("/maps/api/js?key=&callback=initMap&libraries=&v=weekly\"></script>")));

    // Nothing between the halves: a complete page, still one script element.
    const QString page = osm + QStringLiteral("\r\n") + map::getTemplateEnd(noCredentials);
    QCOMPARE(page.count(QLatin1String("<script")), page.count(QLatin1String("</script>")));
}

// With a token the page is the page of the token's tile service, byte for
// byte as it always was.
void TestMap::tokenPageIsUnchanged()
{
    const map::Credentials token{QStringLiteral("pk.test"), QString()};
    const QByteArray page =
        map::getTemplateBegin(token).toUtf8() + "\r\n" + map::getTemplateEnd(token).toUtf8();
    // A digest of the whole page: a single changed byte in either half gives another value. A
    // deliberate change to the templates therefore needs a new digest here.
    QCOMPARE(QCryptographicHash::hash(page, QCryptographicHash::Sha256).toHex(),
             QByteArray("9f57933213dc800300516c042bc2f3f367a2684692fdbe114fc3a5b415de9d76"));
}

void TestMap::tileLayers_data()
{
    QTest::addColumn<map::Credentials>("credentials");
    QTest::addColumn<QStringList>("layer"); // the lines from L.tileLayer on
    const QStringList openStreetMap{
        "\tL.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', {",
        "\t\tmaxZoom: 19,",
        "\t\tattribution: '&copy; <a href=\"https://www.openstreetmap.org/copyright\">"
        "OpenStreetMap</a> contributors'",
        "\t}).addTo(mymap);"};
    QTest::newRow("no token: OpenStreetMap's standard tiles") << map::Credentials{}
                                                              << openStreetMap;
    // The key belongs to the Google template and does not influence which tiles this page asks
    // for.
    QTest::newRow("the Google key alone changes nothing")
        << map::Credentials{QString(), QStringLiteral("AIza")} << openStreetMap;
    QTest::newRow("token")
        << map::Credentials{QStringLiteral("pk.x"), QString()}
        << QStringList{"\tL.tileLayer('https://api.mapbox.com/styles/v1/{id}/tiles/{z}/{x}/{y}"
                       "?access_token=pk.x', {",
                       "\t\tmaxZoom: 18,"};
    const QStringList own{"\tL.tileLayer('https://tiles.example/osm/{z}/{x}/{y}.png', {",
                          "\t\tmaxZoom: 19,", "\t\tattribution: 'Own tiles'",
                          "\t}).addTo(mymap);"};
    QTest::newRow("own tile server")
        << map::Credentials{QString(), QString(), QStringLiteral("https://tiles.example/osm/{z}/{x}/{y}.png"),
                            QStringLiteral("Own tiles")}
        << own;
    // With both given, the own address wins. The order is own server, then token, then the
    // standard tiles.
    QTest::newRow("own tile server goes before the token")
        << map::Credentials{QStringLiteral("pk.x"), QString(),
                            QStringLiteral("https://tiles.example/osm/{z}/{x}/{y}.png"),
                            QStringLiteral("Own tiles")}
        << own;
}

void TestMap::tileLayers()
{
    QFETCH(map::Credentials, credentials);
    QFETCH(QStringList, layer);
    const QString before = map::getTemplateBegin(credentials);
    const QStringList lines = before.split(QStringLiteral("\r\n"));
    // Looks for a whole line, so an address with anything added to it is not found. The page is
    // printed in that case.
    const qsizetype at = lines.indexOf(layer.first());
    QVERIFY2(at >= 0, qPrintable(before));
    QCOMPARE(lines.mid(at, layer.size()), layer);
    // Exactly one layer may be in the page, or two tile services would be asked for the same view.
    QCOMPARE(before.count(QLatin1String("L.tileLayer(")), 1);
    // Everything around the layer is the same whatever the tiles.
    QCOMPARE(lines.mid(0, at), map::getTemplateBegin({QStringLiteral("pk"), QString()})
                                   .split(QStringLiteral("\r\n"))
                                   .mid(0, at));
    // The text after the last closing of a layer must be that of the page without credentials.
    QVERIFY(before.endsWith(map::getTemplateBegin({}).split(QLatin1String("}).addTo(mymap);")).last()));
}

void TestMap::customTilesStayInTheirStrings_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("address with a query") << QStringLiteral("https://t.example/{z}/{x}/{y}.png?key=a&b=c#d");
    QTest::newRow("quotes") << QStringLiteral("a'b\"c`d");
    // An HTML parser ends a script element at its closing tag even inside a script string, so
    // escaping the quotes alone would not hold this value.
    QTest::newRow("markup") << QStringLiteral("</script><script>alert(1)</script><!--");
    // U+2028 and U+2029 count as line ends in older script engines and would break a string in
    // two, just as CR and LF do.
    QTest::newRow("line ends and separators") << QString::fromUtf8("a\r\nb\u2028c\u2029d\te");
    // Text that already looks like an escape must come back as it was written, and the backslash
    // at its end must not swallow the closing quote.
    QTest::newRow("backslashes and escapes") << QStringLiteral("\\'\\u0027\\x3c\\");
    // A value that contains the names of template fields must stay as it is and not be filled in
    // by a later replacement.
    QTest::newRow("template fields") << QStringLiteral("@TILE_ACCESS_TOKEN@@TILE_URL@@START@");
    QTest::newRow("non-ASCII") << QString::fromUtf8("Kartendaten © Jürgen – 地図 🗺");
    // The length is given because the NUL would otherwise end the text after its first character.
    QTest::newRow("NUL and controls") << QString::fromLatin1("a\0b\x01\x7f", 5);
}

// An own tile address and its attribution come from the user's settings:
// each stays inside its script string, the address as written, the
// attribution as plain text.
void TestMap::customTilesStayInTheirStrings()
{
    QFETCH(QString, value);
    const auto page = [](const QString& url, const QString& attribution) {
        return map::getTemplateBegin({QStringLiteral("pk.x"), QString(), url, attribution});
    };
    // One-letter values whose quoted forms are easy to find. The text around them is the frame
    // that the filled page has to keep.
    const QString plain = page(QStringLiteral("U"), QStringLiteral("A"));
    const QString filled = page(value, value);
    // 12 is the length of the text searched for, so the position is that of the address's opening
    // quote.
    const qsizetype urlAt = plain.indexOf(QLatin1String("L.tileLayer(")) + 12;
    QCOMPARE(filled.left(urlAt), plain.left(urlAt));
    qsizetype urlEnd = 0;
    const std::optional<QString> url = readScriptString(filled, urlAt, &urlEnd);
    QVERIFY2(url, qPrintable(filled.mid(urlAt, 200)));
    QCOMPARE(*url, value);
    // The text from behind 'U' to the opening quote of 'A'. Each of the two takes three characters
    // with its quotes, which explains the 3 here and in the last line.
    const QString between = plain.mid(urlAt + 3, plain.indexOf(QLatin1String("'A'")) - urlAt - 3);
    QCOMPARE(filled.mid(urlEnd, between.size()), between);
    qsizetype attributionEnd = 0;
    const std::optional<QString> attribution =
        readScriptString(filled, urlEnd + between.size(), &attributionEnd);
    QVERIFY(attribution);
    // Leaflet puts the attribution into the page as HTML. It is therefore escaped as HTML first
    // and then for the script, and reading the script string takes off only the second layer.
    QCOMPARE(*attribution, value.toHtmlEscaped());
    QCOMPARE(filled.mid(attributionEnd), plain.mid(plain.indexOf(QLatin1String("'A'")) + 3));
}

void TestMap::additions_data()
{
    QTest::addColumn<map::DrawOptions>("options");
    QTest::addColumn<QStringList>("blocks"); // the files added, in order
    const auto options = [](bool oneColor, bool fit, bool markers, bool legend, bool scale) {
        // Optimizing stays on in every row, but tracks of three fixes are never thinned.
        map::DrawOptions o{oneColor, true};
        o.fit = fit;
        o.markers = markers;
        o.legend = legend;
        o.scale = scale;
        return o;
    };
    QTest::newRow("none") << options(false, false, false, false, false) << QStringList{};
    QTest::newRow("scale") << options(true, false, false, false, true)
                           << QStringList{"scale.js"};
    QTest::newRow("legend, speed colours")
        << options(false, false, false, true, false) << QStringList{"legend.js"};
    // The legend explains the colours by speed, so with one colour the option adds no block.
    QTest::newRow("legend, one colour: nothing to explain")
        << options(true, false, false, true, false) << QStringList{};
    QTest::newRow("markers") << options(true, false, true, false, false)
                             << QStringList{"markers.js"};
    QTest::newRow("fit") << options(true, true, false, false, false) << QStringList{"fit.js"};
    // The order in the page is fixed: scale, legend, markers, fit.
    QTest::newRow("all, the fit last") << options(false, true, true, true, true)
                                       << QStringList{"scale.js", "legend.js", "markers.js",
                                                      "fit.js"};
}

// Each addition is a block of the templates folder after the centring line;
// with none of them the page is the plain page.
void TestMap::additions()
{
    QFETCH(map::DrawOptions, options);
    QFETCH(QStringList, blocks);
    const qint64 start = testsupport::utcStamp(2021, 6, 15, 6);
    const Track track{{5, 48.1, 11.5, start},
                      {15, 48.1001, 11.5, start + 1000},
                      {25, 48.1002, 11.5, start + 2000}};
    // The same track and colours without additions. Its page is the frame into which the blocks
    // have to fit.
    const Result plain = draw(rowsOf(track), {options.oneColor, options.optimize});
    const Result result = draw(rowsOf(track), options);
    QCOMPARE(result.drawing.segments, plain.drawing.segments);
    const QByteArray centring = moveTo(track.last()).toLatin1() + "\r\n";
    const qsizetype cut = plain.drawing.html.indexOf(centring) + centring.size();
    // If the centring line were not found, indexOf would give -1 and the cut would be smaller than
    // the line itself, which this check catches.
    QVERIFY(cut > centring.size());
    QVERIFY(result.drawing.html.startsWith(plain.drawing.html.left(cut)));
    QVERIFY(result.drawing.html.endsWith(plain.drawing.html.mid(cut)));
    // The difference in size between the two pages is exactly the text inserted after the centring
    // line.
    const QStringList added =
        QString::fromUtf8(result.drawing.html.mid(cut, result.drawing.html.size()
                                                           - plain.drawing.html.size()))
            .split(QStringLiteral("\r\n"));
    // The blocks one after the other, each with CR LF after its last line.
    qsizetype at = 0;
    for (const QString& name : blocks) {
        // The expected block is read from the template itself, so an edit of its fixed lines needs
        // no change here.
        const QStringList file = map::templateFile(name.toLatin1()).split(QStringLiteral("\r\n"));
        const QStringList lines = added.mid(at, file.size());
        if (name == QLatin1String("markers.js")) {
            // The first and the last fix, with their clock times.
            QCOMPARE(lines.first(),
                     QStringLiteral("\t[[[48.100000000000, 11.500000000000], '#1565c0', "
                                    "'Start 2021-06-15 06:00:00'], [[48.100200000000, "
                                    "11.500000000000], '#6a1b9a', 'End 2021-06-15 06:00:02']]"
                                    ".forEach(function (end) {"));
            // Only the first line takes values; the rest of the block is the file unchanged.
            QCOMPARE(lines.mid(1), file.mid(1));
        } else if (name == QLatin1String("legend.js")) {
            // The bands go in as the argument on the last line, while the lines above differ from
            // the file only in the unit.
            QCOMPARE(lines.last(), QStringLiteral("\t})(%1);").arg(map::speedBandsScript()));
            QCOMPARE(lines.mid(0, file.size() - 1),
                     file.mid(0, file.size() - 1)
                         .replaceInStrings(QStringLiteral("@SPEED_UNIT@"), QStringLiteral("km/h")));
        } else {
            QCOMPARE(lines, file);
        }
        at += file.size();
    }
    // The CR LF after the last block leaves one empty string at the end. With no blocks the empty
    // text splits into just that string, so the count holds there as well.
    QCOMPARE(added.size(), at + 1);
    QCOMPARE(added.last(), QString());
}

// The legend shows the scale of getColorBySpeed: its limits and colours
// come from that one table.
void TestMap::speedLegendIsTheColourScale()
{
    const QString bands = map::speedBandsScript();
    // A band is its lower limit in km/h and its colour; null stands where there is no lower limit.
    const QRegularExpression band(QStringLiteral("\\[(null|\\d+), '(#[0-9a-f]{6})'\\]"));
    QList<QPair<QString, QString>> found;
    for (const auto& match : band.globalMatch(bands))
        found.append({match.captured(1), match.captured(2)});
    QCOMPARE(found.size(), 7);
    // Seven bands and the array round them. An eighth band written in a form that the expression
    // misses would show up here.
    QCOMPARE(bands.count(QLatin1Char('[')), 8);
    for (qsizetype i = 0; i < found.size(); ++i) {
        const bool last = i == found.size() - 1;
        // The bands run from fast to slow, so the last one alone is open downwards.
        QCOMPARE(found[i].first == QLatin1String("null"), last);
        // Speeds just inside the band's limits take its colour.
        const double lower = last ? -5 : found[i].first.toDouble();
        const double upper = i == 0 ? 300 : found[i - 1].first.toDouble();
        // Two speeds just inside the limits are enough to show a limit that differs between the
        // legend and the colours. The division by 3.6 gives the m/s that getColorBySpeed takes.
        for (const double kmh : {lower + 0.01, upper - 0.01})
            QCOMPARE(QLatin1String(geo::getColorBySpeed(kmh / 3.6, false)), found[i].second);
    }
    QVERIFY(map::templateFile("legend.js").contains(QLatin1String("})(@SPEED_BANDS@);")));
}

// The scale bar of the drawings and of the density map: metric as the
// template says, in miles and feet with the units in miles.
void TestMap::scaleBarInMiles()
{
    QCOMPARE(map::scaleScript(), map::templateFile("scale.js"));
    const QString miles = map::scaleScript(geo::Units::Miles);
    // Leaflet's scale shows metric and imperial by default, so switching the metric one off leaves
    // miles and feet.
    QCOMPARE(miles, QStringLiteral("\tL.control.scale({metric: false}).addTo(mymap);"));
    const QString tiles = QStringLiteral("drovanta://map/density/1/{z}/{x}/{y}.png");
    const QByteArray metric = map::densityPage(tiles, {}, noCredentials);
    QVERIFY(metric.contains(map::templateFile("scale.js").toUtf8()));
    QByteArray expected = metric;
    // Swapping the one line must turn the metric page into the page in miles, which shows that the
    // units change nothing else in it.
    expected.replace(map::templateFile("scale.js").toUtf8(), miles.toUtf8());
    QCOMPARE(map::densityPage(tiles, {}, noCredentials, geo::Units::Miles), expected);
}

void TestMap::endLabels_data()
{
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<QString>("label");
    QTest::newRow("a stamp") << testsupport::utcStamp(2021, 6, 15, 6, 5, 9) << "Start 2021-06-15 06:05:09";
    // Cut, not rounded: rounding up would carry this stamp into the next day.
    QTest::newRow("milliseconds are cut")
        << testsupport::utcStamp(2021, 6, 15, 23, 59, 59, 999) << "Start 2021-06-15 23:59:59";
    // Without a usable time the label is the word alone; the largest number, which no calendar
    // date can show, is treated the same way.
    QTest::newRow("no stamp") << store::noStamp << "Start";
    QTest::newRow("beyond any calendar") << std::numeric_limits<qint64>::max() << "Start";
}

void TestMap::endLabels()
{
    QFETCH(qint64, stamp);
    QFETCH(QString, label);
    QCOMPARE(map::endLabel(QStringLiteral("Start"), stamp), label);
}

void TestMap::credentialsStayInTheirAddress_data()
{
    QTest::addColumn<QString>("value");
    // Letters, digits, dots, hyphens and underscores need no encoding in an address, so an
    // ordinary token appears as it is.
    QTest::newRow("ordinary token")
        << QStringLiteral("pk.eyJ1IjoiZHJvdmFudGEiLCJhIjoiY2s-_abc.def_ghi-jkl");
    QTest::newRow("quotes") << QStringLiteral("a'b\"c`d");
    QTest::newRow("markup") << QStringLiteral("</script><script>alert(1)</script>");
    // Left as they are, these characters would end the value and add parameters of their own to
    // the address.
    QTest::newRow("ampersands and query") << QStringLiteral("x&callback=evil&v=1#frag?y");
    QTest::newRow("spaces and line breaks") << QStringLiteral(" a b\r\nc\t");
    QTest::newRow("non-ASCII") << QStringLiteral("тoкен-ключ-€-😀");
    // Leaflet fills fields in braces when it builds a tile's address, so braces of the token must
    // be encoded. The %41 has to come back as these three characters, not as the letter A.
    QTest::newRow("Leaflet fields and backslash") << QStringLiteral("{z}{x}{y}{s}\\u0027%41");
}

void TestMap::credentialsStayInTheirAddress()
{
    QFETCH(QString, value);
    // One value serves as token and as key, so both templates are tested with it.
    const map::Credentials credentials{value, value};
    // Without a token the page asks another tile service: the baseline holds
    // a value of one letter.
    const map::Credentials baseline{QStringLiteral("T"), QStringLiteral("T")};
    const struct {
        QString empty;
        QString filled;
        QLatin1String key;
    } halves[] = {
        {map::getTemplateOSM(true, baseline), map::getTemplateOSM(true, credentials),
         QLatin1String("access_token=")},
        {map::getTemplateGoogle(true, baseline), map::getTemplateGoogle(true, credentials),
         QLatin1String("key=")},
    };
    for (const auto& half : halves) {
        // The filled half is the baseline with its letter replaced, right
        // after the key, by characters that end no address, attribute,
        // string or element.
        const qsizetype at = half.empty.indexOf(half.key) + half.key.size();
        QCOMPARE(half.empty.mid(at, 1), QStringLiteral("T"));
        // The filled half has one letter less and the encoded value more, hence the 1: a value of
        // 12 characters makes the half 11 longer.
        const qsizetype length = half.filled.size() - half.empty.size() + 1;
        QCOMPARE(half.filled.left(at), half.empty.left(at));
        QCOMPARE(half.filled.mid(at + length), half.empty.mid(at + 1));
        const QString inserted = half.filled.mid(at, length);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^[A-Za-z0-9._~%-]*$")).match(inserted).hasMatch(),
            qPrintable(inserted));
        // Decoding once must give the value back. A value encoded twice would pass the check of
        // its characters and fail here.
        QCOMPARE(QUrl::fromPercentEncoding(inserted.toLatin1()), value);
    }
    // The after halves carry no credentials.
    QCOMPARE(map::getTemplateEnd(credentials), map::getTemplateEnd(noCredentials));
}

void TestMap::credentialsLoad()
{
    QTemporaryDir config;
    // Points the settings at an empty folder, so the test neither reads nor changes the settings
    // of whoever runs it.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // Variables set in the shell that started the test would override the file and spoil the
    // expectations below.
    qunsetenv("DROVANTA_TILE_TOKEN");
    qunsetenv("DROVANTA_MAPS_KEY");
    qunsetenv("DROVANTA_TILE_URL");
    qunsetenv("DROVANTA_TILE_ATTRIBUTION");
    QCOMPARE(map::Credentials::settingsPath(),
             config.filePath(QStringLiteral("drovanta/tracks.ini")));

    // Nothing anywhere: empty, sent empty.
    map::Credentials loaded = map::Credentials::load();
    QVERIFY(loaded.tileAccessToken.isEmpty());
    QVERIFY(loaded.mapsApiKey.isEmpty());
    QVERIFY(loaded.tileUrl.isEmpty());
    QVERIFY(loaded.tileAttribution.isEmpty());

    {
        // The block matters: QSettings writes its changes at the latest when it is destroyed, so
        // the file is complete before load reads it.
        QSettings settings(map::Credentials::settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("tileAccessToken"), QStringLiteral("pk.from-file"));
        settings.setValue(QStringLiteral("mapsApiKey"), QStringLiteral("key from file"));
        settings.setValue(QStringLiteral("tileUrl"),
                          QStringLiteral("https://tiles.example/{z}/{x}/{y}.png"));
        settings.setValue(QStringLiteral("tileAttribution"), QStringLiteral("Own tiles"));
    }
    loaded = map::Credentials::load();
    QCOMPARE(loaded.tileAccessToken, QStringLiteral("pk.from-file"));
    QCOMPARE(loaded.mapsApiKey, QStringLiteral("key from file"));
    QCOMPARE(loaded.tileUrl, QStringLiteral("https://tiles.example/{z}/{x}/{y}.png"));
    QCOMPARE(loaded.tileAttribution, QStringLiteral("Own tiles"));
    qputenv("DROVANTA_TILE_URL", "http://127.0.0.1:8080/{z}/{x}/{y}.png");
    qputenv("DROVANTA_TILE_ATTRIBUTION", "Test tiles");
    loaded = map::Credentials::load();
    QCOMPARE(loaded.tileUrl, QStringLiteral("http://127.0.0.1:8080/{z}/{x}/{y}.png"));
    QCOMPARE(loaded.tileAttribution, QStringLiteral("Test tiles"));
    qunsetenv("DROVANTA_TILE_URL");
    qunsetenv("DROVANTA_TILE_ATTRIBUTION");

    // The environment goes first, value by value.
    qputenv("DROVANTA_TILE_TOKEN", "pk.from-environment");
    // Only the token comes from the environment now. The key still comes from the file, which
    // shows that the two sources mix value by value.
    loaded = map::Credentials::load();
    QCOMPARE(loaded.tileAccessToken, QStringLiteral("pk.from-environment"));
    QCOMPARE(loaded.mapsApiKey, QStringLiteral("key from file"));
    qputenv("DROVANTA_MAPS_KEY", "key-from-environment");
    QCOMPARE(map::Credentials::load().mapsApiKey, QStringLiteral("key-from-environment"));
    // The environment belongs to the whole process, so what was set here is taken away again
    // before the next test.
    qunsetenv("DROVANTA_TILE_TOKEN");
    qunsetenv("DROVANTA_MAPS_KEY");
    qunsetenv("XDG_CONFIG_HOME");
}

void TestMap::streamedRange_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("optimize");
    QTest::addColumn<int>("badRow"); // -1: none
    QTest::addColumn<bool>("throws");
    QTest::addColumn<bool>("additions"); // fit, markers, legend, scale

    // The smallest tracks and both sides of several band limits, where a stream that picked the
    // counter from a wrong number of rows would draw other lines.
    for (const int rows : {1, 2, 1000, 1001, 20000, 20001, 50000, 50001, 100001})
        QTest::addRow("%d rows", rows) << rows << true << -1 << false << false;
    QTest::newRow("1001 rows, option cleared") << 1001 << false << -1 << false << false;
    QTest::newRow("60300 rows, option cleared: capped") << 60300 << false << -1 << false << false;
    QTest::newRow("bad first row") << 5 << true << 0 << true << false;
    QTest::newRow("bad row, unthinned") << 900 << true << 450 << true << false;
    // All 25000 rows call for counter 10, while the 15000 rows before the bad one would call for
    // 5. The log shows which was used.
    QTest::newRow("bad row past a band the count leaves") << 25000 << true << 15000 << true << false;
    // Everything before the last row is good, so the error comes when the walk is nearly finished.
    QTest::newRow("bad row in the last row") << 1001 << true << 1000 << true << false;
    // Every 337th hop is a jump, so segment 60001 comes at row 60179.
    QTest::newRow("bad row where the cap stops") << 60300 << false << 60179 << true << false;
    // The statistics cover the rows past the cap too: they cannot leave one out.
    QTest::newRow("bad row after the cap") << 60300 << false << 60180 << true << false;
    // The end marker stands on the last row walked, as the centring does.
    QTest::newRow("additions, thinned") << 20001 << true << -1 << false << true;
    QTest::newRow("additions, capped") << 60300 << false << -1 << false << true;
}

void TestMap::streamedRange()
{
    QFETCH(int, rows);
    QFETCH(bool, optimize);
    QFETCH(int, badRow);
    QFETCH(bool, throws);
    QFETCH(bool, additions);

    // A winding track with a jump every 337 rows and speeds over every band.
    const QString path =
        dir_.filePath(QStringLiteral("stream-%1-%2-%3.db").arg(rows).arg(optimize).arg(badRow));
    {
        testsupport::TrackFile track(path);
        // Rows lie 11 m apart northwards, and the swing back in longitude after every 50 rows is
        // below 70 m, so only the step of 0.01 degrees, over 1 km, makes a gap. Speeds run from -3
        // to 36 m/s in steps that reach all values between.
        track.exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO points (id, battery, stamp, speedMS, latitude, longitude, altitude) "
                "SELECT i + 1, 90, %2 + i * 1000, (i * 7) % 40 - 3, "
                "40.0 + i * 0.0001 + (i / 337) * 0.01, -3.7 + 0.0004 * ((i % 50) - 25) / 25.0, 600 "
                "FROM n")
                .arg(rows - 1)
                .arg(testsupport::utcStamp(2022, 3, 1)));
        // SQLite stores a text in a numeric column when it cannot convert it, so the row exists
        // but its speed cannot be read as a number. Ids start at 1, rows at 0.
        if (badRow >= 0)
            track.exec(
                QStringLiteral("UPDATE points SET speedMS = 'fast' WHERE id = %1").arg(badRow + 1));
    }
    const store::Database db = store::Database::open(path);
    // Two days, because the longest track has a fix a second for 100001 seconds, almost 28 hours.
    const store::StampRange range = store::dateRange(QDate(2022, 3, 1), QDate(2022, 3, 2));
    map::DrawOptions options{false, optimize};
    options.fit = options.markers = options.legend = options.scale = additions;
    const map::Credentials credentials{QStringLiteral("pk.x"), QString()};

    // The helpers for the fetched way do not report the query or the number of rows, so the test
    // writes these two lines itself, in the order expected of drawRange.
    QStringList heldLog{store::rangeRowsQuery(range)};
    QString heldError;
    map::Drawing held;
    try {
        const testsupport::FixRows fetched = testsupport::fetchFixes(db, range, map::rowsNeeded(options));
        heldLog.append(QStringLiteral("found: %1 records").arg(fetched.rowsRead));
        held = testsupport::drawTrack(fetched, options, credentials,
                              [&](const QString& text) { heldLog.append(text); });
    } catch (const store::Error& e) {
        heldError = e.message();
    }

    QStringList streamedLog;
    QString streamedError;
    std::optional<map::Drawing> streamed;
    // Starts at -1, so a callback that was never called cannot be taken for a range without rows.
    qsizetype found = -1;
    try {
        streamed = map::drawRange(
            db, range, options, credentials, [&](const QString& text) { streamedLog.append(text); },
            [&](const map::RangeFound& result) { found = result.rows; });
    } catch (const store::Error& e) {
        streamedError = e.message();
    }
    // The count covers the whole range and is reported even when a bad row stops the drawing
    // afterwards.
    QCOMPARE(found, qsizetype(rows));
    QCOMPARE(streamedError, heldError);
    QCOMPARE(!heldError.isEmpty(), throws);
    // Compared before the return below, so in the failing cases too both ways must have reported
    // the same lines up to the error.
    QCOMPARE(streamedLog, heldLog);
    if (!heldError.isEmpty())
        return;
    QVERIFY(streamed.has_value());
    QCOMPARE(streamed->segments, held.segments);
    // QCOMPARE allows doubles a tiny relative difference; the page after it has to agree in every
    // byte.
    QCOMPARE(streamed->stats.totalDistance, held.stats.totalDistance);
    QCOMPARE(streamed->stats.maxSpeed, held.stats.maxSpeed);
    QCOMPARE(streamed->stats.avgSpeed, held.stats.avgSpeed);
    QVERIFY(streamed->html == held.html);
    // The call comes with the fit block, so it shows that the additions really were in the pages
    // that agreed.
    QCOMPARE(streamed->html.contains("fitBounds"), additions);
}

// Runs the tests with a core application, so no display is needed. The moc file below it is
// included because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestMap)
#include "test_map.moc"
