#pragma once

#include <array>

namespace geo {

// One band of the speed colour scale: speeds above aboveKmh (in km/h), up to
// the limit of the band before, take color.
struct SpeedBand {
    double aboveKmh;
    const char* color;
};

// The scale of getColorBySpeed, fastest band first, from green (motorway) to
// dark red (standing, crawling). The last band has no lower limit
// (aboveKmh is minus infinity): it takes 10 km/h or less, negative speeds and
// NaN.
extern const std::array<SpeedBand, 7> speedBands;

// Colour text of a map segment for a speed in metres per second: "red" when
// oneColor is set, otherwise the colour of its band of speedBands. Every
// threshold is strict.
const char* getColorBySpeed(double speedMS, bool oneColor);

} // namespace geo
