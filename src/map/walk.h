#pragma once

#include "map/stats.h"
#include "store/fixes.h"

#include <QByteArray>
#include <QStringList>
#include <QTimeZone>

namespace map {

// The walk stops once more than this many segments stand in the page.
inline constexpr int maxSegments = 60000;

// The additions (fit, markers, legend, scale) are blocks of script after the
// centring line; with all of them off the page is the plain page.
struct DrawOptions {
    bool oneColor = true; // "Use one track color (Red)"
    bool optimize = true; // "Optimize long tracks (Save resources)"
    bool fit = false;     // "Fit the map to the track": the view shows all that is drawn
    bool markers = false; // the first and last fix marked, with their clock times
    bool legend = false;  // the speed colours explained, when they are on
    bool scale = false;   // a metric scale bar
    // The lines on one canvas instead of an SVG element each: a year of
    // lines stays light to hold, zoom and pan.
    bool canvas = false;
    QTimeZone zone = QTimeZone::utc(); // the clock times of the markers
    // The speeds of the legend; the colours keep their bands in any units.
    geo::Units units = geo::Units::Kilometres;
};

// The values of each row a drawing with these options reads.
inline store::Need rowsNeeded(const DrawOptions& options)
{
    return options.markers ? store::Need::PositionSpeedAndStamp : store::Need::PositionAndSpeed;
}

// A finished page with what it shows.
struct Drawing {
    QByteArray html; // the page, UTF-8, CR LF after every piece
    int segments = 0;
    // Every row of the range, also those the segment cap left undrawn.
    TripStats stats;
    // The segment cap stopped the drawing before the last row.
    bool cut = false;
    // The track was thinned ("Optimize long tracks") and passed the cap all
    // the same.
    bool thinned = false;
    // Left out before anything was drawn or counted.
    store::Glitches glitches;
    // Left out of the maximum and the average speed.
    qint64 implausibleSpeeds = 0;

    // What the map and the figures leave out, one note a line, for beside
    // the statistics (and standard error), speeds in units.
    QStringList notes(geo::Units units = geo::Units::Kilometres) const;
};

// Said beside the statistics (and on standard error) when the cap cut the
// drawing: what helps differs when the track was thinned already.
QString cutNote(bool thinned = false);

// One drawing walk over rows given one by one: the segments and the running
// averages of thinning (the statistics are the caller's, over every row).
// The page collects in one buffer that starts with the before half, so the
// finished page is never copied.
class Walk {
public:
    // counter 0: no thinning.
    Walk(const DrawOptions& options, int counter, const QByteArray& begin, qsizetype expectedLines);

    int counter() const { return counter_; }

    // The next row; distance is getDistance to the row before (unused for the
    // first row). Once the segment cap has stopped the walk, a row is only
    // noted as cut off.
    void step(const store::Fix& fix, double distance, bool first);

    // Adds the centring line, the additions of the options and the after
    // half; stats go into the drawing.
    Drawing finish(const QByteArray& end, const TripStats& stats) &&;

private:
    DrawOptions options_;
    int counter_;
    bool walking_ = true; // false once the segment cap stopped it
    int step_ = 0;
    store::Fix first_, last_; // the first row and the last row walked
    double averageLatitude_ = 0, averageLongitude_ = 0, averageSpeed_ = 0;
    double anchorLatitude_ = 0, anchorLongitude_ = 0;
    Drawing drawing_;
};

} // namespace map
