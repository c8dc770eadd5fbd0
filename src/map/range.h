#pragma once

#include "geo/log.h"
#include "map/credentials.h"
#include "map/walk.h"
#include "store/database.h"
#include "store/fixes.h"
#include "store/source.h"
#include "store/stamp.h"

#include <optional>

namespace map {

// What the user is told when a range holds no fixes: by the window under the
// map and for an export, by the command-line tool for a page or a KML file.
inline constexpr char noTrack[] = "No track. Please choose another date.";

// What the query of a range gave: every row, the positions among them (the
// rows drawn and counted), and the GPS glitches left out.
struct RangeFound {
    qsizetype rows = 0;
    qsizetype positions = 0;
    store::Glitches glitches;
};

// The drawing of a range, as the window and the command-line tool run it:
// the query text goes to log before the query, "found: N records" after it,
// and the first GPS glitch left out, then "Build points: P" (the positions),
// "Use optimization counter: C" when thinned and "total points on map: S";
// found, when given, learns what the query gave right after it. Nothing for
// a range without a position. The statistics cover every position, also
// past the segment cap. Throws store::Error naming the first row whose
// values do not convert, wherever it stands.
//
// The rows are drawn as they are read, never held: the counter depends on
// the row count, known only at the end, so one walk per thinning band goes
// along as the rows are read, and each is dropped once the count has passed
// its band. Memory stays at a few pages' worth whatever the range holds.
//
// Runs inside Database::read() of every file: a read that another
// program's write spoilt is made again, log and found included. Of a folder,
// the query of each file the range touches goes to log.
std::optional<Drawing> drawRange(const store::Source& db, store::StampRange range,
                                 const DrawOptions& options, const Credentials& credentials,
                                 const geo::Log& log,
                                 const std::function<void(const RangeFound&)>& found = {});

} // namespace map
