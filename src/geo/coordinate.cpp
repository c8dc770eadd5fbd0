#include "geo/coordinate.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace geo {

namespace {

constexpr char digitPairs[] = "00010203040506070809"
                              "10111213141516171819"
                              "20212223242526272829"
                              "30313233343536373839"
                              "40414243444546474849"
                              "50515253545556575859"
                              "60616263646566676869"
                              "70717273747576777879"
                              "80818283848586878889"
                              "90919293949596979899";

} // namespace

char* appendTwoDigits(char* out, unsigned value)
{
    std::memcpy(out, digitPairs + 2 * value, 2);
    return out + 2;
}

namespace {

// Six digits of value (< 10^6), zero-padded, at out.
void writeSixDigits(char* out, std::uint32_t value)
{
    appendTwoDigits(out + 4, value % 100);
    value /= 100;
    appendTwoDigits(out + 2, value % 100);
    appendTwoDigits(out, value / 100);
}

} // namespace

char* appendCoordinateGeneric(char* out, double num)
{
    // Negative zero is not a negative value: it reads as 0.000000000000.
    if (num == 0)
        num = 0;
    // to_chars rounds the exact binary value to twelve decimals and never uses
    // the locale, so the separator is always a point.
    return std::to_chars(out, out + maxCoordinateChars, num, std::chars_format::fixed, 12).ptr;
}

// Coordinates are written millions of times in one export: the digits come
// from integer arithmetic on the double's mantissa, several times faster
// than a general-purpose formatter, for every normal value below 2^64. The
// rest (zero, subnormal, huge, non-finite) takes the generic path.
char* appendCoordinate(char* out, double num)
{
    __extension__ typedef unsigned __int128 u128;
    constexpr std::uint64_t scale = 1000000000000; // 10^12
    const auto bits = std::bit_cast<std::uint64_t>(num);
    const int biasedExponent = int(bits >> 52) & 0x7ff;
    // num = mantissa * 2^-shift exactly, for normal numbers.
    const int shift = 1075 - biasedExponent;
    if (biasedExponent == 0 || shift <= 0 || shift > 120)
        return appendCoordinateGeneric(out, num);
    const std::uint64_t mantissa =
        (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);

    std::uint64_t integer = 0;
    std::uint64_t fraction = mantissa; // the fraction is fraction * 2^-shift
    if (shift < 64) {
        integer = mantissa >> shift;
        fraction = mantissa & ((std::uint64_t(1) << shift) - 1);
    }
    // Twelve decimals: fraction * 10^12 * 2^-shift, rounded half to even.
    const u128 product = u128(fraction) * scale;
    std::uint64_t decimals = std::uint64_t(product >> shift);
    const u128 rest = product - (u128(decimals) << shift);
    const u128 half = u128(1) << (shift - 1);
    if (rest > half || (rest == half && (decimals & 1)))
        ++decimals;
    if (decimals == scale) {
        decimals = 0;
        ++integer;
    }

    if (bits >> 63)
        *out++ = '-';
    char digits[20];
    int count = 0;
    do {
        digits[count++] = char('0' + integer % 10);
        integer /= 10;
    } while (integer != 0);
    while (count > 0)
        *out++ = digits[--count];
    *out++ = '.';
    writeSixDigits(out, std::uint32_t(decimals / 1000000));
    writeSixDigits(out + 6, std::uint32_t(decimals % 1000000));
    return out + 12;
}

QString formatCoordinate(double num)
{
    char buffer[maxCoordinateChars];
    char* end = appendCoordinate(buffer, num);
    return QString::fromLatin1(buffer, end - buffer);
}

} // namespace geo
