#pragma once

#include <QLocale>
#include <QString>

namespace map {

// The figures of a drawn trip.
struct TripStats {
    double totalDistance = 0; // metres
    double maxSpeed = 0;      // metres per second
    double avgSpeed = 0;      // metres per second, a running halving
};

// "Total distance: 2 km, Max speed: 108.00 km/h Avr speed: 81.00 km/h"
QString statsLabel(const TripStats& stats, const QLocale& locale);

} // namespace map
