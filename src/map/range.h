#pragma once

#include "geo/figures.h"
#include "geo/log.h"
#include "map/credentials.h"
#include "map/thinning.h"
#include "map/walk.h"
#include "store/database.h"
#include "store/fixes.h"
#include "store/rangewalk.h"
#include "store/source.h"
#include "store/stamp.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

namespace map {

// What the user is told when a range holds no fixes: by the window under the
// map and for an export, by the command-line tool for a page or a KML file.
inline constexpr char noTrack[] = "No track. Please choose another date.";

// What the query of a range gave: every row, the positions among them (the
// rows drawn and counted), and the GPS glitches left out.
using RangeFound = store::RangeCount;

// The drawing of a range as a consumer of the range walk
// (store::walkRange() with rowsNeeded(options)). Once the rows are counted,
// found (when given) learns what the query gave, and log gets "Build points:
// P" (the positions) and "Use optimization counter: C" when thinned; a walk
// that ends well adds "total points on map: S". Nothing for a range without a
// position. The statistics cover every position, also past the segment cap.
//
// The rows are drawn as they are read, never held: the counter depends on
// the row count, known only at the end, so one walk per thinning band goes
// along as the rows are read, and each is dropped once the count has passed
// its band. Memory stays at a few pages' worth whatever the range holds.
class RangeDrawer final : public store::FixConsumer {
public:
    RangeDrawer(const DrawOptions& options, const Credentials& credentials, geo::Log log,
                std::function<void(const RangeFound&)> found = {});

    void restart() override;
    void add(const store::Fix& fix) override;
    void counted(const store::RangeCount& count) override;
    void finish() override;

    // The page, once the walk ended well; none for a range without a
    // position.
    std::optional<Drawing> take() { return std::move(drawing_); }

private:
    // The walk that draws a result its band holds.
    struct Candidate {
        ThinningBand band;
        Walk walk;
    };

    DrawOptions options_;
    Credentials credentials_;
    geo::Log log_;
    std::function<void(const RangeFound&)> found_;
    QByteArray begin_; // the page's before half
    std::vector<Candidate> candidates_;
    size_t live_ = 0; // candidates before this one are out of the race
    qsizetype rows_ = 0;
    double previousLatitude_ = 0;
    double previousLongitude_ = 0;
    // The figures take in every row, also those past the segment cap.
    geo::TrackFigures figures_;
    RangeFound count_;
    int counter_ = 0;
    std::optional<Drawing> drawing_;
};

// The drawing of a range, as the window and the command-line tool run it: a
// walk of a RangeDrawer alone, whose log starts with the query text before
// the query, then "found: N records" and the first GPS glitch left out (see
// RangeDrawer for the rest). Throws store::Error naming the first row whose
// values do not convert, wherever it stands.
//
// A read that another program's write spoilt is made again, log and found
// included. Of a folder, the query of each file the range touches goes to
// log.
std::optional<Drawing> drawRange(const store::Source& db, store::StampRange range,
                                 const DrawOptions& options, const Credentials& credentials,
                                 const geo::Log& log,
                                 const std::function<void(const RangeFound&)>& found = {});

} // namespace map
