/*
 * Draws a track in one pass over its rows without knowing beforehand how many there are, although
 * the thinning depends on that number. It therefore runs a walk for each possible thinning side by
 * side, drops those the row count outgrows, and keeps the page of the one that fits the final
 * count. restart() has to come before the first add(), and counted() before finish(), which picks
 * the page by the count stored there.
 */
#include "map/range.h"

#include "geo/distance.h"
#include "map/templates.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace map {

RangeDrawer::RangeDrawer(const DrawOptions& options, const Credentials& credentials,
                         geo::Log log, std::function<void(const RangeFound&)> found)
    : options_(options)
    , credentials_(credentials)
    , log_(std::move(log))
    , found_(std::move(found))
    , begin_(getTemplateBegin(credentials).toUtf8())
{
}

void RangeDrawer::restart()
{
    // One walk per thinning band, smallest band first; without thinning one
    // walk takes every row.
    candidates_.clear();
    if (options_.optimize) {
        for (const ThinningBand& band : thinningBands) {
            // The row limit of a band is cut to 1048576 for this estimate, so that a very wide
            // band does not ask for room for rows that may never come.
            const qsizetype lines =
                expectedLines(std::min<qsizetype>(band.maxRows, 1 << 20), band.counter);
            candidates_.push_back({band, Walk(options_, band.counter, begin_, lines)});
        }
    } else {
        // This single band is wide enough for any row count, and its counter 0 is what counted()
        // must arrive at without thinning.
        candidates_.push_back({{std::numeric_limits<qsizetype>::max(), 0},
                               Walk(options_, 0, begin_, 1 << 12)});
    }
    live_ = 0;
    rows_ = 0;
    previousLatitude_ = previousLongitude_ = 0;
    figures_ = {};
    count_ = {};
    counter_ = 0;
    drawing_.reset();
}

void RangeDrawer::add(const store::Fix& fix)
{
    ++rows_;
    // The count only grows, so an outgrown band is out for good: if the first one holds up to 100
    // rows, row 101 moves live_ from 0 to 1. The last band has to hold any count, or live_ would
    // run past the end.
    while (!candidates_[live_].band.holds(rows_))
        ++live_;
    const bool first = rows_ == 1;
    const double distance = first ? 0
                                  : geo::getDistance(fix.latitude, fix.longitude,
                                                     previousLatitude_, previousLongitude_);
    // Kept once beside the walks, as the figures are the same whichever thinning wins. The first
    // fix has no move to add.
    if (!first)
        figures_.addMove(distance, fix.speedMS);
    for (size_t c = live_; c < candidates_.size(); ++c)
        candidates_[c].walk.step(fix, distance, first);
    previousLatitude_ = fix.latitude;
    previousLongitude_ = fix.longitude;
}

void RangeDrawer::counted(const store::RangeCount& count)
{
    count_ = count;
    if (found_)
        found_(count);
    // With no positions drawing_ stays empty, as finish() stops on the same test.
    if (count.positions == 0)
        return;
    counter_ = thinningCounter(count.positions, options_.optimize);
    if (log_) {
        log_(QStringLiteral("Build points: ") + QString::number(count.positions));
        if (counter_)
            log_(QStringLiteral("Use optimization counter: ") + QString::number(counter_));
    }
}

void RangeDrawer::finish()
{
    if (count_.positions == 0)
        return;
    // The page is the walk of the counter the whole count calls for.
    const auto winner = std::find_if(
        candidates_.begin() + qsizetype(live_), candidates_.end(),
        [&](const Candidate& candidate) { return candidate.walk.counter() == counter_; });
    Q_ASSERT(winner != candidates_.end()); // the band of the count is still in the race
    // The winning walk is moved from here, so another drawing needs restart() first.
    Drawing drawing = std::move(winner->walk)
                          .finish(getTemplateEnd(credentials_).toUtf8(), TripStats::of(figures_));
    drawing.glitches = count_.glitches;
    drawing.implausibleSpeeds = figures_.implausibleSpeeds();
    if (log_)
        log_(QStringLiteral("total points on map: ") + QString::number(drawing.segments));
    drawing_ = std::move(drawing);
}

std::optional<Drawing> drawRange(const store::Source& db, store::StampRange range,
                                 const DrawOptions& options, const Credentials& credentials,
                                 const geo::Log& log,
                                 const std::function<void(const RangeFound&)>& found)
{
    RangeDrawer drawer(options, credentials, log, found);
    store::walkRange(db, range, rowsNeeded(options), {&drawer},
                     {.log = log, .logQueries = true});
    return drawer.take();
}

} // namespace map
