#pragma once

#include "map/page.h"
#include "store/database.h"
#include "store/stamp.h"

#include <optional>

namespace map {

// What the user is told when a range holds no fixes: by the window under the
// map and for an export, by the command-line tool for a page or a KML file.
inline constexpr char noTrack[] = "No track. Please choose another date.";

// The drawing of a range as the window runs it: the query text goes to log
// before the query, "found: N records" after it, then the lines of drawTrack;
// found, when given, learns N right after the query. Nothing for an empty
// range. Throws store::Error as fetchFixes and drawTrack do.
//
// The result, the log and the errors are those of fetchFixes followed by
// drawTrack, but the rows are not held: the counter depends on the row count,
// known only at the end, so every counter the count can still come to walks
// along as the rows are read, and each is dropped once the count has passed
// its band. Memory stays at a few pages' worth whatever the range holds.
std::optional<Drawing> drawRange(const store::Database& db, store::StampRange range,
                                 const DrawOptions& options, const Credentials& credentials,
                                 const geo::Log& log, const std::function<void(qsizetype)>& found = {});

} // namespace map
