#pragma once

#include "geo/units.h"
#include "map/credentials.h"

#include <QByteArray>
#include <QString>

namespace map {

// The box a density page first shows.
struct DensityBounds {
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;
};

// A page of the base map with the density tiles of tileUrl (a Leaflet
// address with {z}, {x} and {y}) over it, fitted to bounds, with a legend
// and the scale bar of the other maps (in miles with units miles).
QByteArray densityPage(const QString& tileUrl, const DensityBounds& bounds,
                       const Credentials& credentials,
                       geo::Units units = geo::Units::Kilometres);

} // namespace map
