#include "geo/color.h"

namespace geo {

const char* getColorBySpeed(double speedMS, bool oneColor)
{
    if (oneColor)
        return "red";
    struct Band {
        double aboveKmh;
        const char* color;
    };
    static constexpr Band bands[] = {
        {100, "#00d131"}, {80, "#69d100"}, {60, "#a4d100"},
        {40, "#d1c300"},  {20, "#d19d00"}, {10, "#d14600"},
    };
    const double kmh = speedMS * 3.6;
    for (const Band& band : bands) {
        if (kmh > band.aboveKmh)
            return band.color;
    }
    return "#570000"; // 10 km/h or less, negative, or NaN
}

} // namespace geo
