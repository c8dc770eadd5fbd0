#pragma once

#include "map/stats.h"
#include "store/fixes.h"

#include <QByteArray>

namespace map {

// The walk stops once more than this many segments stand in the page.
inline constexpr int maxSegments = 60000;

struct DrawOptions {
    bool oneColor = true; // "Use one track color (Red)"
    bool optimize = true; // "Optimize long tracks (Save resources)"
};

// A finished page with what it shows.
struct Drawing {
    QByteArray html; // the page, UTF-8, CR LF after every piece
    int segments = 0;
    TripStats stats;
};

// One drawing walk over rows given one by one: the segments, the running
// averages of thinning and the trip statistics. The page collects in one
// buffer that starts with the before half, so the finished page is never
// copied.
class Walk {
public:
    // counter 0: no thinning.
    Walk(const DrawOptions& options, int counter, const QByteArray& begin, qsizetype expectedLines);

    // False once the segment cap stopped the walk or a bad row ended it.
    bool walking() const { return walking_; }
    bool endedAtBadRow() const { return endedAtBadRow_; }
    int counter() const { return counter_; }

    // The next row; distance is getDistance to the row before (unused for the
    // first row). Only while walking().
    void step(const store::Fix& fix, double distance, bool first);
    void stopAtBadRow()
    {
        walking_ = false;
        endedAtBadRow_ = true;
    }

    // Adds the centring line and the after half.
    Drawing finish(const QByteArray& end) &&;

private:
    bool oneColor_;
    int counter_;
    bool walking_ = true;
    bool endedAtBadRow_ = false;
    int step_ = 0;
    double lastLatitude_ = 0, lastLongitude_ = 0;
    double averageLatitude_ = 0, averageLongitude_ = 0, averageSpeed_ = 0;
    double anchorLatitude_ = 0, anchorLongitude_ = 0;
    Drawing drawing_;
};

} // namespace map
