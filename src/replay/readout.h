#pragma once

#include "geo/units.h"
#include "replay/track.h"
#include "trips/tripstext.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace replay {

// The texts of the replay, the one place its figures turn into what people
// read (km and km/h, or miles and mph).

// The readout beside the slider, for the car at stamp: its speed, the
// distance from the first fix (the odometer) and the trip it is in
// ("52 km/h · 12.3 km · 07:45–08:05, Home → Work"), or how long it has stood
// ("0 km/h · 12.3 km · standing 0:12:30"). pointName names the places of a
// trip's ends, where known; the speed and the odometer are in units.
QString readoutText(const Track& track, qint64 stamp, const QTimeZone& zone,
                    const QLocale& locale, const trips::PointName& pointName = {},
                    geo::Units units = geo::Units::Kilometres);

// The trip's clock times, and its ends where a place is named:
// "07:45–08:05, Home → Work", "…" for an end without a name.
QString tripText(const trips::Trip& trip, const QTimeZone& zone,
                 const trips::PointName& pointName = {});

// The clock beside the slider: "08:12:34" and the date, "Fri 7 Nov 2025".
QString clockText(qint64 stamp, const QTimeZone& zone);
QString dateText(qint64 stamp, const QTimeZone& zone, const QLocale& locale);

// A speed of the replay: "60×", "1,000×".
QString speedText(int factor, const QLocale& locale);

} // namespace replay
