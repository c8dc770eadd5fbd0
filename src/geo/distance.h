#pragma once

namespace geo {

// Great-circle distance in metres between two positions in degrees
// (haversine on a sphere of 6371 km). A coordinate that is not a number
// gives half the circumference, farther than any gap.
double getDistance(double lat1, double lon1, double lat2, double lon2);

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
