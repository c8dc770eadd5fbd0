#pragma once

#include "geo/units.h"

#include <QString>

namespace geo {

// The figures of a run of fixes walked in order: the distance covered, the
// highest speed and the mean speed. The first fix of a run has no move before
// it, so only the moves to the fixes after it count. Speeds that no car
// reaches (isPlausibleSpeed) are left out of both speeds and counted.
class TrackFigures {
public:
    // The move to the next fix: metres from the fix before (a jump across a
    // gap included, since the car covered it) and the speed reported there.
    void addMove(double metres, double speedMS);
    // Adds the figures of the run that follows this one.
    void append(const TrackFigures& next);
    // The same speeds without the distance: moves the car made standing
    // (a parked phone's scatter) tell its speeds, not how far it went.
    TrackFigures speedsOnly() const;

    double distance() const { return distance_; } // metres
    double maxSpeed() const { return maxSpeed_; } // metres per second
    // The mean of the speeds above 0, in metres per second; 0 when none is.
    double averageSpeed() const;
    qint64 speedCount() const { return speeds_; }
    qint64 implausibleSpeeds() const { return implausible_; }

private:
    double distance_ = 0;
    double maxSpeed_ = 0;
    double speedSum_ = 0;
    qint64 speeds_ = 0;
    qint64 implausible_ = 0;
};

// "2 speeds above 500 km/h left out of the maximum and the average" ("above
// 311 mph" in miles); empty for 0.
QString implausibleSpeedsNote(qint64 count, Units units = Units::Kilometres);

} // namespace geo
