#pragma once

#include "replay/track.h"

#include <QByteArray>

namespace replay {

// The points as the map page unpacks them, a few bytes each: for every
// point its time in milliseconds, then its latitude and longitude in
// millionths of a degree, each as the step from the point before (from 0 for
// the first point). A step is zigzag-coded (0, -1, 1, -2, 2 … as 0, 1, 2, 3,
// 4 …) and written in groups of seven bits, lowest first, the high bit set on
// every byte but the last. A fix a second at driving speed takes about six
// bytes, against some forty for the numbers written out.
QByteArray packPoints(const Track& track);

} // namespace replay
