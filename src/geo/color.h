#pragma once

namespace geo {

// Colour text of a map segment for a speed in metres per second: "red" when
// oneColor is set, otherwise one of seven colours on a km/h scale from dark red
// (standing, crawling) to green (motorway). Every threshold is strict.
const char* getColorBySpeed(double speedMS, bool oneColor);

} // namespace geo
