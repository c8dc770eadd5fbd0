/*
 * Turns counts of fixes into colours, and one tile's counts into a PNG held in memory.
 * densityTilePng takes the counts and the zoom's maximum from the grid, and densityColor places
 * each count on a logarithmic scale between the ramp's stops. The maximum belongs to the zoom, not
 * to the tile, so equal counts get equal colours across tile borders.
 */
#include "app/densitytiles.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// From a road passed once to the most visited place: blue, teal, yellow,
// orange, deep red; the few fixes faint, the many opaque.
struct Stop {
    double at;
    QColor color;
};
// The stops must rise strictly in at and end at 1: densityColor takes the first stop not below its
// value and divides by the gap to the stop before.
const Stop ramp[] = {{0.0, QColor(0x4c, 0x8f, 0xd6, 150)},
                     {0.3, QColor(0x35, 0xc0, 0xc0, 190)},
                     {0.55, QColor(0xf2, 0xd0, 0x24, 215)},
                     {0.8, QColor(0xe8, 0x55, 0x1c, 235)},
                     {1.0, QColor(0xb0, 0x00, 0x1c, 250)}};

int blend(int a, int b, double t)
{
    return int(std::lround(a + (b - a) * t));
}

} // namespace

QColor densityColor(quint32 count, quint32 most)
{
    if (count == 0)
        return Qt::transparent;
    // The test on most also avoids dividing by log1p(0). With most 99, a count of 9 gives ln 10 /
    // ln 100 = 0.5, between the stops at 0.3 and 0.55, so f is 0.8 and red is 204.
    const double t =
        most <= 1 ? 1.0 : std::clamp(std::log1p(double(count)) / std::log1p(double(most)), 0.0, 1.0);
    for (size_t i = 1; i < std::size(ramp); ++i) {
        if (t <= ramp[i].at) {
            const double f = (t - ramp[i - 1].at) / (ramp[i].at - ramp[i - 1].at);
            const QColor& a = ramp[i - 1].color;
            const QColor& b = ramp[i].color;
            return QColor(blend(a.red(), b.red(), f), blend(a.green(), b.green(), f),
                          blend(a.blue(), b.blue(), f), blend(a.alpha(), b.alpha(), f));
        }
    }
    return ramp[std::size(ramp) - 1].color;
}

QByteArray densityTilePng(const historymap::Grid& grid, int zoom, quint32 x, quint32 y)
{
    const std::vector<quint32> counts = grid.tile(zoom, x, y);
    const quint32 most = std::max<quint32>(1, grid.mostInPixel(zoom));
    QImage image(historymap::tileSide, historymap::tileSide, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the loop skips those without fixes.
    image.fill(Qt::transparent);
    // Colours repeat: a count's colour is worked out once per tile.
    quint32 lastCount = 0;
    QRgb lastColor = 0;
    for (int row = 0; row < historymap::tileSide; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < historymap::tileSide; ++column) {
            const quint32 count = counts[size_t(row * historymap::tileSide + column)];
            // Zero is skipped before the comparison below, so the first count drawn always differs
            // from the initial lastCount and sets lastColor.
            if (count == 0)
                continue;
            if (count != lastCount) {
                lastCount = count;
                lastColor = densityColor(count, most).rgba();
            }
            line[column] = lastColor;
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace app
