#include "map/page.h"

#include "geo/color.h"
#include "geo/coordinate.h"
#include "geo/distance.h"
#include "geo/gap.h"
#include "map/thinning.h"
#include "map/walk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace map {

namespace {

// An addLine line of ordinary coordinates is about 90 bytes.
constexpr qsizetype lineBytesGuess = 96;

char* put(char* out, const char* text)
{
    const size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

} // namespace

void appendLineHTML(QByteArray& page, double lat1, double lon1, double lat2, double lon2,
                    double speed, bool oneColor)
{
    // Written into one stack buffer and appended at once: a page of 60001
    // lines costs no allocation per line.
    char buffer[4 * geo::maxCoordinateChars + 64];
    char* out = put(buffer, "addLine(");
    out = geo::appendCoordinate(out, lat1);
    out = put(out, ", ");
    out = geo::appendCoordinate(out, lon1);
    out = put(out, ", ");
    out = geo::appendCoordinate(out, lat2);
    out = put(out, ", ");
    out = geo::appendCoordinate(out, lon2);
    out = put(out, ", \"");
    out = put(out, geo::getColorBySpeed(speed, oneColor));
    out = put(out, "\");");
    page.append(buffer, out - buffer);
}

QString buildLineHTML(double lat1, double lon1, double lat2, double lon2, double speed,
                      bool oneColor)
{
    QByteArray line;
    appendLineHTML(line, lat1, lon1, lat2, lon2, speed, oneColor);
    return QString::fromLatin1(line);
}

Walk::Walk(const DrawOptions& options, int counter, const QByteArray& begin,
           qsizetype expectedLines)
    : oneColor_(options.oneColor)
    , counter_(counter)
{
    QByteArray& page = drawing_.html;
    page.reserve(begin.size()
                 + (std::min<qsizetype>(expectedLines, maxSegments + 1) + 1) * lineBytesGuess + 64);
    page.append(begin).append("\r\n");
}

void Walk::step(const store::Fix& fix, double distance, bool first)
{
    TripStats& stats = drawing_.stats;
    int& segments = drawing_.segments;
    if (first) {
        averageLatitude_ = anchorLatitude_ = fix.latitude;
        averageLongitude_ = anchorLongitude_ = fix.longitude;
        averageSpeed_ = fix.speedMS;
    } else {
        if (distance < geo::gapMetres) {
            if (counter_ == 0) {
                // From the current fix back to the one before, in the current speed's colour.
                appendLineHTML(drawing_.html, fix.latitude, fix.longitude, lastLatitude_,
                               lastLongitude_, fix.speedMS, oneColor_);
                drawing_.html.append("\r\n");
                ++segments;
            } else if (step_ < counter_) {
                // A running halving: each fold gives the new row half the weight.
                averageLatitude_ = (averageLatitude_ + fix.latitude) / 2;
                averageLongitude_ = (averageLongitude_ + fix.longitude) / 2;
                averageSpeed_ = (averageSpeed_ + fix.speedMS) / 2;
                ++step_;
            } else {
                // This row only closes the segment; the averaged point goes on
                // holding the rows folded so far.
                step_ = 0;
                appendLineHTML(drawing_.html, averageLatitude_, averageLongitude_, anchorLatitude_,
                               anchorLongitude_, averageSpeed_, oneColor_);
                drawing_.html.append("\r\n");
                ++segments;
                anchorLatitude_ = averageLatitude_;
                anchorLongitude_ = averageLongitude_;
            }
        }
        // A jump is not drawn but is driven: its distance counts.
        if (fix.speedMS > 0) {
            if (stats.avgSpeed == 0)
                stats.avgSpeed = fix.speedMS;
            stats.avgSpeed = (stats.avgSpeed + fix.speedMS) / 2;
            if (fix.speedMS > stats.maxSpeed)
                stats.maxSpeed = fix.speedMS;
        }
        stats.totalDistance += distance;
    }
    lastLatitude_ = fix.latitude;
    lastLongitude_ = fix.longitude;
    if (segments > maxSegments)
        walking_ = false;
}

Drawing Walk::finish(const QByteArray& end) &&
{
    // Centred on the last row walked: the last of the result, or the row at
    // which the segment cap stopped the walk.
    char buffer[2 * geo::maxCoordinateChars + 64];
    char* out = put(buffer, "moveToLocation(");
    out = geo::appendCoordinate(out, lastLatitude_);
    out = put(out, ", ");
    out = geo::appendCoordinate(out, lastLongitude_);
    out = put(out, ");\r\n");
    drawing_.html.append(buffer, out - buffer);
    drawing_.html.append(end).append("\r\n");
    return std::move(drawing_);
}

Drawing drawTrack(const store::FixRows& rows, const DrawOptions& options,
                  const Credentials& credentials, const geo::Log& log)
{
    const qsizetype total = rows.count;
    const int counter = thinningCounter(total, options.optimize);
    Walk walk(options, counter, getTemplateBegin(credentials).toUtf8(),
              expectedLines(total, counter));
    log(QStringLiteral("Build points: ") + QString::number(total));
    if (counter)
        log(QStringLiteral("Use optimization counter: ") + QString::number(counter));

    const qsizetype badRow = rows.firstBad ? rows.firstBad->row : total;
    for (qsizetype i = 0; i < total && walk.walking(); ++i) {
        if (i >= badRow || i >= rows.fixes.size()) {
            throw store::Error(rows.firstBad
                                   ? rows.firstBad->message(rows.path)
                                   : QStringLiteral("Track file \"%1\": row %2 was not read")
                                         .arg(rows.path)
                                         .arg(i + 1));
        }
        const store::Fix& fix = rows.fixes[i];
        const double distance =
            i == 0 ? 0
                   : geo::getDistance(fix.latitude, fix.longitude, rows.fixes[i - 1].latitude,
                                      rows.fixes[i - 1].longitude);
        walk.step(fix, distance, i == 0);
    }
    Drawing drawing = std::move(walk).finish(getTemplateEnd(credentials).toUtf8());
    log(QStringLiteral("total points on map: ") + QString::number(drawing.segments));
    return drawing;
}

QString statsLabel(const TripStats& stats, const QLocale& locale)
{
    // Halves go to the even neighbour: the default rounding mode of rint.
    const double kilometres = std::rint(stats.totalDistance / 1000.0);
    // "0.00": two decimals, no grouping, the regional decimal separator and
    // plain digits.
    const auto speed = [&](double metresPerSecond) {
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, metresPerSecond * 3.6,
                                          std::chars_format::fixed, 2);
        QString text = QString::fromLatin1(buffer, result.ptr - buffer);
        text.replace(QLatin1Char('.'), locale.decimalPoint());
        return text;
    };
    return QStringLiteral("Total distance: ") + QString::number(kilometres, 'f', 0)
           + QStringLiteral(" km, Max speed: ") + speed(stats.maxSpeed) + QStringLiteral(" km/h")
           + QStringLiteral(" Avr speed: ") + speed(stats.avgSpeed) + QStringLiteral(" km/h");
}

} // namespace map
