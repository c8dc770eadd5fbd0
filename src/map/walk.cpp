#include "map/walk.h"

#include "geo/figures.h"
#include "geo/gap.h"
#include "map/line.h"
#include "map/overlays.h"
#include "map/templates.h"

#include <algorithm>

namespace map {

namespace {

// An addLine line of ordinary coordinates is about 90 bytes.
constexpr qsizetype lineBytesGuess = 96;

} // namespace

Walk::Walk(const DrawOptions& options, int counter, const QByteArray& begin,
           qsizetype expectedLines)
    : options_(options)
    , counter_(counter)
{
    QByteArray& page = drawing_.html;
    page.reserve(begin.size()
                 + (std::min<qsizetype>(expectedLines, maxSegments + 1) + 1) * lineBytesGuess + 64);
    page.append(begin).append("\r\n");
    if (options.canvas)
        page.append(templateFile("canvas.js").toUtf8()).append("\r\n");
}

void Walk::step(const store::Fix& fix, double distance, bool first)
{
    if (!walking_) {
        drawing_.cut = true;
        drawing_.thinned = options_.optimize;
        return;
    }
    int& segments = drawing_.segments;
    if (first) {
        first_ = fix;
        averageLatitude_ = anchorLatitude_ = fix.latitude;
        averageLongitude_ = anchorLongitude_ = fix.longitude;
        averageSpeed_ = fix.speedMS;
    } else {
        if (distance < geo::gapMetres) {
            if (counter_ == 0) {
                // From the current fix back to the one before, in the current speed's colour.
                appendLineHTML(drawing_.html, fix.latitude, fix.longitude, last_.latitude,
                               last_.longitude, fix.speedMS, options_.oneColor);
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
                               anchorLongitude_, averageSpeed_, options_.oneColor);
                drawing_.html.append("\r\n");
                ++segments;
                anchorLatitude_ = averageLatitude_;
                anchorLongitude_ = averageLongitude_;
            }
        }
    }
    last_ = fix;
    if (segments > maxSegments)
        walking_ = false;
}

Drawing Walk::finish(const QByteArray& end, const TripStats& stats) &&
{
    drawing_.stats = stats;
    // Centred on the last row walked: the last of the result, or the row at
    // which the segment cap stopped the walk.
    appendMoveToLocation(drawing_.html, last_.latitude, last_.longitude);
    appendOverlays(drawing_.html, options_, first_, last_);
    drawing_.html.append(end).append("\r\n");
    return std::move(drawing_);
}

} // namespace map

namespace map {

QString cutNote(bool thinned)
{
    if (thinned)
        return QStringLiteral("Drawn: the first 60,000 segments of the thinned track; draw a "
                              "shorter range to see all");
    return QStringLiteral("Drawn: the first 60,000 segments; turn on \u201cOptimize long tracks\u201d "
                          "to see all");
}

QStringList Drawing::notes(geo::Units units) const
{
    QStringList lines{glitches.note(units), geo::implausibleSpeedsNote(implausibleSpeeds, units),
                      cut ? cutNote(thinned) : QString()};
    lines.removeAll(QString());
    return lines;
}

} // namespace map
