#pragma once

namespace geo {

// Fixes carry speeds in metres per second; people read kilometres per hour.
// 1 m/s is 3600 m in an hour, 3.6 km/h.
inline constexpr double kmhPerMetrePerSecond = 3.6;

// metresPerSecond in kilometres per hour.
constexpr double toKmh(double metresPerSecond)
{
    return metresPerSecond * kmhPerMetrePerSecond;
}

} // namespace geo
