/*
 * Keeps running sums and counts for a stretch of fixes, so stretches measured separately can be
 * joined and the mean is worked out only when asked for.
 */
#include "geo/figures.h"

#include "geo/position.h"

#include <algorithm>

namespace geo {

void TrackFigures::addMove(double metres, double speedMS)
{
    distance_ += metres;
    // The metres are already added by now, so an implausible speed still leaves its move in the
    // distance.
    if (!isPlausibleSpeed(speedMS)) {
        ++implausible_;
        return;
    }
    // Standing and reversing fixes say nothing about how fast the car went.
    if (speedMS > 0) {
        speedSum_ += speedMS;
        ++speeds_;
        maxSpeed_ = std::max(maxSpeed_, speedMS);
    }
}

void TrackFigures::append(const TrackFigures& next)
{
    distance_ += next.distance_;
    maxSpeed_ = std::max(maxSpeed_, next.maxSpeed_);
    // Sums are joined, not means, so longer runs weigh more: one speed of 10 and three of 20 give
    // 70 / 4 = 17.5.
    speedSum_ += next.speedSum_;
    speeds_ += next.speeds_;
    implausible_ += next.implausible_;
}

TrackFigures TrackFigures::speedsOnly() const
{
    TrackFigures speeds = *this;
    speeds.distance_ = 0;
    return speeds;
}

double TrackFigures::averageSpeed() const
{
    return speeds_ ? speedSum_ / double(speeds_) : 0.0;
}

QString implausibleSpeedsNote(qint64 count, Units units)
{
    if (count <= 0)
        return {};
    return QStringLiteral("%1 %2 above %3 %4 left out of the maximum and the average")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("speed") : QStringLiteral("speeds"))
        .arg(wholeSpeedText(maxPlausibleSpeedKmh, units), speedSymbol(units));
}

} // namespace geo
