/*
 * Sorts coordinates and speeds into plausible ones and faults, and words those faults for
 * messages. A pair of coordinates gives the first fault found, so the order of the checks decides
 * the answer.
 */
#include "geo/position.h"

#include "geo/units.h"

#include <cmath>

namespace geo {

PositionFault positionFault(double latitude, double longitude)
{
    // NaN compares false with everything, so without this check first it would slip through the
    // range checks below and come out as None.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return PositionFault::NotFinite;
    if (latitude < -90 || latitude > 90)
        return PositionFault::LatitudeOutOfRange;
    if (longitude < -180 || longitude > 180)
        return PositionFault::LongitudeOutOfRange;
    if (latitude == 0 && longitude == 0)
        return PositionFault::ZeroZero;
    return PositionFault::None;
}

QString positionFaultText(PositionFault fault, Units units)
{
    switch (fault) {
    case PositionFault::None:
        break;
    case PositionFault::NotFinite:
        return QStringLiteral("a coordinate that is not a finite number");
    case PositionFault::LatitudeOutOfRange:
        return QStringLiteral("a latitude outside -90 to 90");
    case PositionFault::LongitudeOutOfRange:
        return QStringLiteral("a longitude outside -180 to 180");
    case PositionFault::ZeroZero:
        return QStringLiteral("a position of exactly 0,0 (a receiver without a fix)");
    case PositionFault::JumpOffTrack:
        return QStringLiteral("a jump off the track at over %1 %2")
            .arg(wholeSpeedText(maxPlausibleSpeedKmh, units), speedSymbol(units));
    }
    return QStringLiteral("a valid position");
}

bool isPlausibleSpeed(double speedMS)
{
    // The limit itself still passes: 138 m/s is 496.8 km/h and plausible, 139 m/s is 500.4 and
    // not.
    return std::isfinite(speedMS) && toKmh(speedMS) <= maxPlausibleSpeedKmh;
}

} // namespace geo
