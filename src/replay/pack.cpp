/*
 * Packs a track's points into a byte string of variable-length steps, so close neighbours take few
 * bytes.
 */
#include "replay/pack.h"

#include <cmath>

namespace replay {

namespace {

void putStep(QByteArray& out, qint64 step)
{
    // Step 150 becomes 300, written as 0xAC 0x02.
    quint64 value = (quint64(step) << 1) ^ quint64(step >> 63);
    while (value >= 0x80) {
        out += char(0x80 | (value & 0x7f));
        value >>= 7;
    }
    out += char(value);
}

} // namespace

QByteArray packPoints(const Track& track)
{
    QByteArray out;
    out.reserve(qsizetype(track.points.size()) * 7 + 16);
    qint64 stamp = 0;
    qint64 latitude = 0;
    qint64 longitude = 0;
    for (const Point& point : track.points) {
        // Steps are taken between rounded positions, so rounding errors don't add up along the
        // track when the steps are summed.
        const qint64 lat = std::llround(point.latitude * 1e6);
        const qint64 lon = std::llround(point.longitude * 1e6);
        putStep(out, point.stamp - stamp);
        putStep(out, lat - latitude);
        putStep(out, lon - longitude);
        stamp = point.stamp;
        latitude = lat;
        longitude = lon;
    }
    return out;
}

} // namespace replay
