#include "geo/distance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace geo {

namespace {
constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;
constexpr double earthRadiusKm = earthRadiusM / 1000;

double toRadians(double degrees)
{
    return degrees * pi / 180;
}

// -1.0 for negative values, +1.0 for everything else (zero, -0.0 and NaN included).
double sign(double x)
{
    return x < 0 ? -1.0 : 1.0;
}

// Two-argument arc tangent, numerator first. For a negative denominator the
// result is shifted by +pi whatever the sign of y; a zero or NaN denominator
// gives sign(y) * pi/2.
double arcTan2(double y, double x)
{
    if (x > 0)
        return std::atan(y / x);
    if (x < 0)
        return std::atan(y / x) + pi;
    return sign(y) * halfPi;
}

double haversine(double lat1, double lon1, double lat2, double lon2);

} // namespace

double getDistance(double lat1, double lon1, double lat2, double lon2)
{
    // The consumers of one walk (the day's figures, its trips) each ask for
    // the hop from the fix before to this one, with the same arguments in
    // the same order: the second asks for free. Compared bit for bit, so
    // the answer is the one the sums would get anyway.
    struct Last {
        double arguments[4] = {};
        double metres = -1;
    };
    thread_local Last last;
    const double arguments[4] = {lat1, lon1, lat2, lon2};
    if (last.metres >= 0 && std::memcmp(arguments, last.arguments, sizeof arguments) == 0)
        return last.metres;
    const double metres = haversine(lat1, lon1, lat2, lon2);
    std::memcpy(last.arguments, arguments, sizeof arguments);
    last.metres = metres;
    return metres;
}

namespace {
double haversine(double lat1, double lon1, double lat2, double lon2)
{
    const double phi1 = toRadians(lat1);
    const double lambda1 = toRadians(lon1);
    const double phi2 = toRadians(lat2);
    const double lambda2 = toRadians(lon2);
    const double dPhi = phi2 - phi1;
    const double dLambda = lambda2 - lambda1;
    const double h =
        std::sin(dPhi / 2) * std::sin(dPhi / 2)
        + ((std::cos(phi1) * std::cos(phi2)) * std::sin(dLambda / 2)) * std::sin(dLambda / 2);
    // Rounding can push h a hair above 1 for nearly antipodal points; clamp so
    // the square root stays real and the answer stays half the circumference.
    const double rest = h >= 1 ? 0.0 : 1 - h;
    const double c = arcTan2(std::sqrt(h), std::sqrt(rest)) * 2;
    return (earthRadiusKm * c) * 1000;
}
} // namespace

double longitudeReach(double latitude, double metres)
{
    const double reach = metres / earthRadiusM; // radians
    if (std::abs(latitude) + reach * 180 / pi + 1e-6 >= 90)
        return 180;
    return std::asin(std::min(1.0, std::sin(reach) / std::cos(toRadians(latitude)))) * 180 / pi
           + 1e-6;
}

} // namespace geo
