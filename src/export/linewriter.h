#pragma once

namespace kml::detail {

// The same text as geo::appendCoordinate (twelve decimals, the exact binary
// value rounded half to even), several times faster for the values a track
// holds: the digits come from integer arithmetic on the double's mantissa
// instead of a general-purpose formatter. Values it does not cover (zero,
// subnormal, huge, non-finite) are handed to geo::appendCoordinate.
char* appendCoordinate(char* out, double num);

// geo::getDistance(lat, lon, prevLat, prevLon) < 150, answered without
// trigonometry when the fixes are plainly close (the common case of one fix
// per second); anything near or past the limit gets the full formula.
bool withinGap(double lat, double lon, double prevLat, double prevLon);

inline constexpr double gapMetres = 150;

} // namespace kml::detail
