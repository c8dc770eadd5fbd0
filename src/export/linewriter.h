#pragma once

namespace kml::detail {

// geo::getDistance(lat, lon, prevLat, prevLon) < 150, answered without
// trigonometry when the fixes are plainly close (the common case of one fix
// per second); anything near or past the limit gets the full formula.
bool withinGap(double lat, double lon, double prevLat, double prevLon);

inline constexpr double gapMetres = 150;

} // namespace kml::detail
