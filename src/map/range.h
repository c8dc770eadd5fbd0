#pragma once

#include "map/page.h"
#include "store/database.h"
#include "store/stamp.h"

#include <optional>

namespace map {

// The drawing of a range as the window runs it: the query text goes to log
// before the query, "found: N records" after it; then the rows are drawn.
// Nothing for an empty range. Throws store::Error as fetchFixes and drawTrack do.
std::optional<Drawing> drawRange(const store::Database& db, store::StampRange range,
                                 const DrawOptions& options, const Credentials& credentials,
                                 const Log& log);

} // namespace map
