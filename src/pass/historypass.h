#pragma once

#include "geo/log.h"
#include "historymap/historymap.h"
#include "store/source.h"

#include <QTimeZone>

namespace pass {

// What the history views keep of source, learnt by one walk of each file
// the cache knows nothing of: the history map (Everywhere, "When was I
// here?", the places' stops) and, in the same walk, the summary's figures
// of each day in zone, kept in the cache beside the map. A file the cache
// keeps a map for is not read; its days are read when the summary asks for
// another zone. Throws store::Error as a walk does.
historymap::HistoryMap learnHistory(const store::Source& source, const QTimeZone& zone,
                                    const geo::Log& log = {}, historymap::MapParts parts = {});

} // namespace pass
