#pragma once

#include "historymap/grid.h"

#include <QByteArray>
#include <QColor>

#include <memory>

namespace app {

// The colour of a pixel holding count fixes where the most in one pixel at
// that zoom is most: a log scale, so that a road driven once still shows
// beside the street of home; transparent for none.
QColor densityColor(quint32 count, quint32 most);

// The PNG of the tile (zoom, x, y) of grid, as the density layer of a page
// asks for it.
QByteArray densityTilePng(const historymap::Grid& grid, int zoom, quint32 x, quint32 y);

} // namespace app
