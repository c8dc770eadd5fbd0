#pragma once

#include <QString>

#include <optional>

// The one place distances and speeds turn into what people read: metres and
// metres per second are what fixes carry and what every figure is worked out
// in; only the text shown converts, to kilometres and km/h or to miles and
// mph.
namespace geo {

// Fixes carry speeds in metres per second; people read kilometres per hour.
// 1 m/s is 3600 m in an hour, 3.6 km/h.
inline constexpr double kmhPerMetrePerSecond = 3.6;
inline constexpr double metresPerKilometre = 1000;
// The international mile.
inline constexpr double metresPerMile = 1609.344;

// metresPerSecond in kilometres per hour.
constexpr double toKmh(double metresPerSecond)
{
    return metresPerSecond * kmhPerMetrePerSecond;
}

// What distances and speeds are read in: kilometres and km/h (the default),
// or miles and mph.
enum class Units { Kilometres, Miles };

// metres in the long distance of units: kilometres or miles.
constexpr double distanceIn(double metres, Units units)
{
    return metres / (units == Units::Miles ? metresPerMile : metresPerKilometre);
}

// metresPerSecond in km/h or mph.
constexpr double speedIn(double metresPerSecond, Units units)
{
    // 1 mph is a mile an hour: metresPerMile / 3600 m/s.
    return units == Units::Miles ? metresPerSecond * 3600 / metresPerMile
                                 : toKmh(metresPerSecond);
}

// A speed given in km/h (such as a limit of the speed colours) in units.
constexpr double kmhIn(double kmh, Units units)
{
    return units == Units::Miles ? kmh * metresPerKilometre / metresPerMile : kmh;
}

// "km" or "mi", also the names the command line and the settings use.
QString distanceSymbol(Units units);
// "km/h" or "mph".
QString speedSymbol(Units units);
// The units of a name distanceSymbol gives; none for any other text.
std::optional<Units> unitsNamed(const QString& name);

// A speed given in km/h as whole units: "500" in km/h, "311" in mph.
QString wholeSpeedText(double kmh, Units units);

} // namespace geo
