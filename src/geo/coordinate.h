#pragma once

#include <QString>

#include <cstring>

namespace geo {

// Longest text appendCoordinate can write: the integer digits of the largest
// double (309), a sign, a point and twelve decimals, with room to spare.
inline constexpr int maxCoordinateChars = 330;

// Writes the coordinate text of num (at least one integer digit, a point,
// exactly twelve decimals, no grouping, '-' for negative values) at out and
// returns the end. out must have room for maxCoordinateChars characters.
// Non-finite values are the caller's to reject; they are written as "nan"/"inf".
char* appendCoordinate(char* out, double num);

// The same text by std::to_chars, which takes any value; appendCoordinate
// uses it for the values its fast path does not cover.
char* appendCoordinateGeneric(char* out, double num);

// Writes value (below 100) as two digits at out and returns the end: the
// building block of fixed-width numbers such as dates and times.
char* appendTwoDigits(char* out, unsigned value);

// Writes text, without its terminating zero, at out and returns the end: the
// fixed parts of the lines written around the numbers. Inline, so that a
// literal's length is known where it is written.
inline char* appendText(char* out, const char* text)
{
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

// The same text as a QString; independent of the regional settings.
QString formatCoordinate(double num);

} // namespace geo
