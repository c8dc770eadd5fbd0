#pragma once

#include "geo/log.h"
#include "historymap/historymap.h"
#include "store/source.h"
#include "visits/visits.h"

#include <QTimeZone>

namespace visits {

// The visits of circle in the history (the whole of it), newest first, as
// findVisits() finds them over every fix: only the minutes in which
// the index saw a fix near the circle are read (and what lies between two
// of them with no quarter of an hour of fixes between, so that no run in
// the circle is cut); the trips that name the visits are the files' own. Falls
// back to the walk of everything for a file without a day index.
RangeVisits visitsNear(const store::Source& source, const historymap::HistoryMap& map,
                       const Circle& circle, const QTimeZone& zone, const geo::Log& log = {});

} // namespace visits
