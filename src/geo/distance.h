#pragma once

namespace geo {

// The sphere the distances are measured on: its radius in metres, and the
// metres of a degree along a meridian.
inline constexpr double earthRadiusM = 6371000;
inline constexpr double metresPerDegree = earthRadiusM * 3.141592653589793 / 180;

// Great-circle distance in metres between two positions in degrees
// (haversine on a sphere of 6371 km). A coordinate that is not a number
// gives half the circumference, farther than any gap.
double getDistance(double lat1, double lon1, double lat2, double lon2);

// How far east or west, in degrees of longitude, a point within metres of
// one at latitude may lie from it: the widest of the circle round it, with a
// millionth of a degree to spare for the rounding; 180 (anywhere) when the
// circle holds a pole. A point beyond it is farther than metres, and needs
// no distance worked out.
double longitudeReach(double latitude, double metres);

// The difference of two longitudes in degrees, the short way round the date
// line: from -180 to 180.
inline double longitudeOffset(double longitude, double from)
{
    double offset = longitude - from;
    if (offset > 180)
        offset -= 360;
    else if (offset < -180)
        offset += 360;
    return offset;
}

} // namespace geo
