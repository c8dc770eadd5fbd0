#pragma once

#include <QString>

namespace geo {

// Why a pair of coordinates is no position on Earth. GPS receivers and the
// programs that copy their output now and then write such values: latitudes
// past the poles, longitudes past the date line, and exactly 0,0, which a
// receiver without a fix writes (no car drives in the Gulf of Guinea; a hair
// off it is a position again).
enum class PositionFault {
    None,
    NotFinite,
    LatitudeOutOfRange,  // outside -90 to 90
    LongitudeOutOfRange, // outside -180 to 180
    ZeroZero,            // exactly 0,0
};
inline constexpr int positionFaultCount = 5;

PositionFault positionFault(double latitude, double longitude);

// Whether latitude, longitude is a position: only positions are drawn,
// counted, exported or split into trips.
inline bool isPosition(double latitude, double longitude)
{
    return positionFault(latitude, longitude) == PositionFault::None;
}

// "a latitude outside -90 to 90", for messages.
QString positionFaultText(PositionFault fault);

// Faster than any car: a fix that reports more is a glitch of the speed
// sensor, left out of the maximum and the average.
inline constexpr double maxPlausibleSpeedKmh = 500;

// Whether speedMS (metres per second) is a speed a car can have.
bool isPlausibleSpeed(double speedMS);

} // namespace geo
