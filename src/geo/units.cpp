#include "geo/units.h"

#include <cmath>

namespace geo {

QString distanceSymbol(Units units)
{
    return units == Units::Miles ? QStringLiteral("mi") : QStringLiteral("km");
}

QString speedSymbol(Units units)
{
    return units == Units::Miles ? QStringLiteral("mph") : QStringLiteral("km/h");
}

std::optional<Units> unitsNamed(const QString& name)
{
    for (const Units units : {Units::Kilometres, Units::Miles}) {
        if (name == distanceSymbol(units))
            return units;
    }
    return std::nullopt;
}

QString wholeSpeedText(double kmh, Units units)
{
    // QString::number(double) of a whole number: "500", as the km/h texts
    // have always written their limits.
    return QString::number(std::round(kmhIn(kmh, units)));
}

} // namespace geo
