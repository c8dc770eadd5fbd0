#pragma once

#include <cmath>

namespace app {

// The step between the lines of a chart's value grid: the smallest of 1, 2,
// 2.5 and 5 times a power of ten that needs at most four lines up to top.
inline double gridStep(double top)
{
    for (double scale = 1;; scale *= 10) {
        for (const double step : {1.0, 2.0, 2.5, 5.0}) {
            if (std::ceil(top / (step * scale)) <= 4)
                return step * scale;
        }
    }
}

} // namespace app
