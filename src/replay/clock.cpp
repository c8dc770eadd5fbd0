/*
 * Converts between wall time and track time, with stops optionally hurried through. advance()
 * walks forward from a track time, spending wall time stop by stop, while wallMs() prices a
 * stretch of track by correcting its plain duration for the stops it overlaps. Both take their
 * pace inside a stop from stopRate(), which keeps them inverse to each other within the track.
 */
#include "replay/clock.h"

#include <algorithm>

namespace replay {

PlayClock::PlayClock(qint64 first, qint64 last, std::vector<Span> stops)
    : first_(first)
    , last_(std::max(first, last))
    , stops_(std::move(stops))
{
    // advance() searches and walks the stops in time order.
    std::sort(stops_.begin(), stops_.end(),
              [](const Span& a, const Span& b) { return a.from < b.from; });
}

double PlayClock::stopRate(double lengthMs, double speed)
{
    return std::max(speed, lengthMs / stopWallMs);
}

double PlayClock::advance(double from, double wallMs, double speed, bool skipStops) const
{
    // std::clamp needs ordered bounds, which the constructor ensures by raising last_ to first.
    double at = std::clamp(from, double(first_), double(last_));
    double left = std::max(wallMs, 0.0);
    if (speed <= 0)
        return at;
    if (skipStops) {
        auto stop = std::upper_bound(stops_.begin(), stops_.end(), at,
                                     [](double t, const Span& s) { return t < double(s.to); });
        for (; stop != stops_.end() && left > 0; ++stop) {
            // At the pace of the drive up to the stop, then through it.
            if (at < double(stop->from)) {
                const double reach = at + left * speed;
                if (reach <= double(stop->from))
                    return std::min(reach, double(last_));
                left -= (double(stop->from) - at) / speed;
                at = double(stop->from);
            }
            // The rate comes from the stop's whole length, so starting halfway through takes half
            // the time. At speed 60, a stop from 60000 to 660000 runs at 600: 1500 ms from 0
            // spends 1000 reaching it and ends at 360000.
            const double rate = stopRate(double(stop->to - stop->from), speed);
            const double reach = at + left * rate;
            if (reach <= double(stop->to))
                return std::min(reach, double(last_));
            left -= (double(stop->to) - at) / rate;
            at = double(stop->to);
        }
    }
    return std::min(at + left * speed, double(last_));
}

double PlayClock::wallMs(double from, double to, double speed, bool skipStops) const
{
    if (to <= from || speed <= 0)
        return 0;
    double wall = (to - from) / speed;
    if (!skipStops)
        return wall;
    for (const Span& stop : stops_) {
        const double overlap =
            std::min(to, double(stop.to)) - std::max(from, double(stop.from));
        if (overlap > 0)
            wall += overlap / stopRate(double(stop.to - stop.from), speed) - overlap / speed;
    }
    return wall;
}

} // namespace replay
