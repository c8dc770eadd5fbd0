#pragma once

namespace geo {

// Great-circle distance in metres between two positions in degrees
// (haversine on a sphere of 6371 km). A coordinate that is not a number
// gives half the circumference, farther than any gap.
double getDistance(double lat1, double lon1, double lat2, double lon2);

} // namespace geo
