#include "geo/coordinate.h"

#include <charconv>
#include <cmath>

namespace geo {

char* appendCoordinate(char* out, double num)
{
    // Negative zero is not a negative value: it reads as 0.000000000000.
    if (num == 0)
        num = 0;
    // to_chars rounds the exact binary value to twelve decimals and never uses
    // the locale, so the separator is always a point.
    return std::to_chars(out, out + maxCoordinateChars, num, std::chars_format::fixed, 12).ptr;
}

QString formatCoordinate(double num)
{
    char buffer[maxCoordinateChars];
    char* end = appendCoordinate(buffer, num);
    return QString::fromLatin1(buffer, end - buffer);
}

} // namespace geo
