#pragma once

namespace geo {

// Two consecutive fixes closer than this many metres belong to one stretch of
// driving: the map joins them by a segment and the KML line takes the second.
// A farther fix is a jump (a tunnel, a restart) and is not joined.
inline constexpr double gapMetres = 150;

// getDistance(lat, lon, prevLat, prevLon) < gapMetres, answered without
// trigonometry when the fixes are plainly close (the common case of one fix
// per second); anything near or past the limit gets the full formula.
bool withinGap(double lat, double lon, double prevLat, double prevLon);

} // namespace geo
