/*
 * Finds the first threshold below the speed, so the table must stay in descending order.
 */
#include "geo/color.h"

#include "geo/units.h"

#include <limits>

namespace geo {

const std::array<SpeedBand, 7> speedBands = {{
    {100, "#00d131"},
    {80, "#69d100"},
    {60, "#a4d100"},
    {40, "#d1c300"},
    {20, "#d19d00"},
    {10, "#d14600"},
    {-std::numeric_limits<double>::infinity(), "#570000"},
}};

const char* getColorBySpeed(double speedMS, bool oneColor)
{
    if (oneColor)
        return "red";
    const double kmh = toKmh(speedMS);
    for (const SpeedBand& band : speedBands) {
        // Exactly 100 km/h fails the first test and takes the 80 band's colour.
        if (kmh > band.aboveKmh)
            return band.color;
    }
    return speedBands.back().color; // NaN
}

} // namespace geo
