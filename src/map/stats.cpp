#include "map/stats.h"

#include "geo/units.h"

#include <charconv>
#include <cmath>

namespace map {

QString statsLabel(const TripStats& stats, const QLocale& locale, Thousands thousands,
                   geo::Units units)
{
    // Halves go to the even neighbour: the default rounding mode of rint.
    const double whole = std::rint(geo::distanceIn(stats.totalDistance, units));
    // "0.00": two decimals, no grouping, the regional decimal separator and
    // plain digits.
    const auto speed = [&](double metresPerSecond) {
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                          geo::speedIn(metresPerSecond, units),
                                          std::chars_format::fixed, 2);
        QString text = QString::fromLatin1(buffer, result.ptr - buffer);
        text.replace(QLatin1Char('.'), locale.decimalPoint());
        return text;
    };
    QString distance = QString::number(whole, 'f', 0);
    // Groups of three plain digits, so the figures read alike whatever digits
    // the regional settings would use.
    if (thousands == Thousands::Grouped
        && !(locale.numberOptions() & QLocale::OmitGroupSeparator)) {
        const qsizetype firstDigit = distance.startsWith(QLatin1Char('-')) ? 1 : 0;
        for (qsizetype at = distance.size() - 3; at > firstDigit; at -= 3)
            distance.insert(at, locale.groupSeparator());
    }
    const QString speedUnit = QLatin1Char(' ') + geo::speedSymbol(units);
    return QStringLiteral("Total distance: ") + distance + QLatin1Char(' ')
           + geo::distanceSymbol(units) + QStringLiteral(", Max speed: ") + speed(stats.maxSpeed)
           + speedUnit + QStringLiteral(" Avr speed: ") + speed(stats.avgSpeed) + speedUnit;
}

} // namespace map
