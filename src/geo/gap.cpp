#include "geo/gap.h"

#include "geo/distance.h"

namespace geo {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double earthRadiusMetres = 6371000;
// Fixes whose differences in degrees satisfy dLat^2 + dLon^2 < plainlyClose
// lie less than 140 m apart: the haversine term is at most
// ((dPhi^2 + dLambda^2) / 4) because sin^2 x <= x^2 and the cosines are at
// most 1, and asin adds far less than a millimetre at this size. The 10 m
// left to the limit dwarf every rounding error of the full formula.
constexpr double plainlyCloseDegrees = 140 / earthRadiusMetres * 180 / pi;
constexpr double plainlyClose = plainlyCloseDegrees * plainlyCloseDegrees;

} // namespace

bool withinGap(double lat, double lon, double prevLat, double prevLon)
{
    const double dLat = lat - prevLat;
    const double dLon = lon - prevLon;
    if (dLat * dLat + dLon * dLon < plainlyClose)
        return true;
    return getDistance(lat, lon, prevLat, prevLon) < gapMetres;
}

} // namespace geo
