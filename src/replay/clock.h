#pragma once

#include "replay/track.h"

#include <vector>

namespace replay {

// How the track's time runs against the time the user watches (the wall
// clock): speed times faster, and with the stops skipped, a stop of the
// track (standing time, a gap between trips) passes in about stopWallMs
// whatever its length, so a day of three drives plays as three drives. A
// stop short enough to pass that quickly at speed keeps the speed.
//
// Play time is the wall time from the first fix. Both mappings are
// monotonic: a later track time is never played earlier.
class PlayClock {
public:
    static constexpr double stopWallMs = 1000;

    PlayClock() = default;
    PlayClock(qint64 first, qint64 last, std::vector<Span> stops);
    explicit PlayClock(const Track& track)
        : PlayClock(track.first(), track.last(), track.stops())
    {
    }

    // The track time reached after wallMs of play from track time from;
    // never past the last fix.
    double advance(double from, double wallMs, double speed, bool skipStops) const;
    // The wall time the track from from to to takes to play.
    double wallMs(double from, double to, double speed, bool skipStops) const;

    // Play time at a track time, and back.
    double playAt(double track, double speed, bool skipStops) const
    {
        return wallMs(double(first_), track, speed, skipStops);
    }
    double trackAt(double play, double speed, bool skipStops) const
    {
        return advance(double(first_), play, speed, skipStops);
    }

    const std::vector<Span>& stops() const { return stops_; }

    // How many times faster than speed the track runs within a stop of
    // lengthMs.
    static double stopRate(double lengthMs, double speed);

private:
    qint64 first_ = 0;
    qint64 last_ = 0;
    std::vector<Span> stops_; // in time order, none overlapping
};

} // namespace replay
