#pragma once

#include "geo/figures.h"
#include "geo/units.h"

#include <QLocale>
#include <QString>

namespace map {

// The figures of a drawn trip.
struct TripStats {
    double totalDistance = 0; // metres
    double maxSpeed = 0;      // metres per second
    double avgSpeed = 0;      // metres per second, the mean of the speeds above 0

    static TripStats of(const geo::TrackFigures& figures)
    {
        return {figures.distance(), figures.maxSpeed(), figures.averageSpeed()};
    }
};

// How the whole kilometres (or miles) of the distance are written: plain digits
// ("94014"), or with the regional settings' digit grouping ("94,014" in
// English) where a person reads them.
enum class Thousands { Plain, Grouped };

// "Total distance: 2 km, Max speed: 108.00 km/h Avr speed: 81.00 km/h", or
// in miles "Total distance: 1 mi, Max speed: 67.11 mph Avr speed: 50.33 mph".
QString statsLabel(const TripStats& stats, const QLocale& locale,
                   Thousands thousands = Thousands::Plain,
                   geo::Units units = geo::Units::Kilometres);

} // namespace map
