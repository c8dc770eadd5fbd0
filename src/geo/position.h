#pragma once

#include "geo/units.h"

#include <QString>

namespace geo {

// Why a fix is no position of the car. GPS receivers and the programs that
// copy their output now and then write such values: latitudes past the
// poles, longitudes past the date line, and exactly 0,0, which a receiver
// without a fix writes (no car drives in the Gulf of Guinea; a hair off it is
// a position again). Those a pair of coordinates shows alone; a jump off the
// track shows only beside the fixes around it (glitchruns.h).
enum class PositionFault {
    None,
    NotFinite,
    LatitudeOutOfRange,  // outside -90 to 90
    LongitudeOutOfRange, // outside -180 to 180
    ZeroZero,            // exactly 0,0
    JumpOffTrack,        // reached and left at speeds no car has
};
inline constexpr int positionFaultCount = 6;

// The fault a pair of coordinates shows alone (never JumpOffTrack); None for
// a position. Only positions are drawn, counted, exported or split into trips.
PositionFault positionFault(double latitude, double longitude);

// "a latitude outside -90 to 90", for messages; a speed in units.
QString positionFaultText(PositionFault fault, Units units = Units::Kilometres);

// Faster than any car: a fix that reports more is a glitch of the speed
// sensor, left out of the maximum and the average.
inline constexpr double maxPlausibleSpeedKmh = 500;

// Whether speedMS (metres per second) is a speed a car can have.
bool isPlausibleSpeed(double speedMS);

} // namespace geo
