#pragma once

#include "store/source.h"
#include "store/stamp.h"
#include "places/places.h"

#include <QTimeZone>

#include <vector>

namespace cli {

// Whether range holds every fix of source: the first and the last row of
// each of its files lie in it. Rows are written in time order, so a look
// at the two ends of each file tells without reading the rows between.
bool holdsWholeHistory(const store::Source& source, store::StampRange range);

// The places of every fix of source, named as the user named them
// (places::PlaceNames), by a walk of their own.
std::vector<places::Place> namedPlaces(const store::Source& source, const QTimeZone& zone);

} // namespace cli
