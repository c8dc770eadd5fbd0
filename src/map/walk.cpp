#include "map/walk.h"

#include "geo/gap.h"
#include "map/line.h"

#include <algorithm>

namespace map {

namespace {

// An addLine line of ordinary coordinates is about 90 bytes.
constexpr qsizetype lineBytesGuess = 96;

} // namespace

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
    appendMoveToLocation(drawing_.html, lastLatitude_, lastLongitude_);
    drawing_.html.append(end).append("\r\n");
    return std::move(drawing_);
}

} // namespace map
