#pragma once

namespace geo {

// -1.0 for negative values, +1.0 for everything else (zero, -0.0 and NaN included).
double sign(double x);

// Two-argument arc tangent, numerator first. For a negative denominator the
// result is shifted by +pi whatever the sign of y (range pi/2 .. 3pi/2); a zero
// or NaN denominator gives sign(y) * pi/2.
double arcTan2(double y, double x);

// Great-circle distance in metres between two positions in degrees
// (haversine on a sphere of 6371 km).
double getDistance(double lat1, double lon1, double lat2, double lon2);

} // namespace geo
