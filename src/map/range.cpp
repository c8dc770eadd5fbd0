#include "map/range.h"

#include "geo/distance.h"
#include "geo/figures.h"
#include "map/templates.h"
#include "map/thinning.h"
#include "map/walk.h"
#include "store/dayindex.h"
#include "store/fixes.h"
#include "store/trackcursor.h"

#include <limits>
#include <vector>

namespace map {

namespace {

// A walk that holds for results of at most maxRows rows.
struct Candidate {
    qsizetype maxRows;
    Walk walk;
};

std::optional<Drawing> drawRangeOnce(const store::Source& db, store::StampRange range,
                                     const DrawOptions& options, const Credentials& credentials,
                                     const geo::Log& log,
                                     const std::function<void(const RangeFound&)>& found)
{
    for (const QString& query : db.rowsQueries(range))
        log(query);
    store::TrackCursor cursor(db, range, rowsNeeded(options));

    // One walk per thinning band, smallest band first; without thinning one
    // walk takes every row.
    const QByteArray begin = getTemplateBegin(credentials).toUtf8();
    std::vector<Candidate> candidates;
    if (options.optimize) {
        for (const ThinningBand& band : thinningBands) {
            const qsizetype lines =
                expectedLines(std::min<qsizetype>(band.maxRows, 1 << 20), band.counter);
            candidates.push_back({band.maxRows, Walk(options, band.counter, begin, lines)});
        }
    } else {
        candidates.push_back(
            {std::numeric_limits<qsizetype>::max(), Walk(options, 0, begin, 1 << 12)});
    }

    size_t live = 0; // candidates before this one are out of the race
    qsizetype rows = 0;
    double previousLatitude = 0, previousLongitude = 0;
    // The figures take in every row, also those past the segment cap.
    geo::TrackFigures figures;
    store::Fix fix;
    while (cursor.next(fix)) {
        ++rows;
        while (candidates[live].maxRows < rows)
            ++live;
        // After a bad row the rest is only counted; the error follows once
        // the count is known.
        if (cursor.bad())
            continue;
        const bool first = rows == 1;
        const double distance = first ? 0
                                      : geo::getDistance(fix.latitude, fix.longitude,
                                                         previousLatitude, previousLongitude);
        if (!first)
            figures.addMove(distance, fix.speedMS);
        for (size_t c = live; c < candidates.size(); ++c)
            candidates[c].walk.step(fix, distance, first);
        previousLatitude = fix.latitude;
        previousLongitude = fix.longitude;
    }

    log(QStringLiteral("found: ") + QString::number(cursor.rowsRead())
        + QStringLiteral(" records"));
    if (cursor.glitches().count)
        log(cursor.glitches().logLine());
    if (found)
        found({cursor.rowsRead(), rows, cursor.glitches()});
    if (rows == 0)
        return std::nullopt;

    Walk& walk = candidates[live].walk;
    log(QStringLiteral("Build points: ") + QString::number(rows));
    if (walk.counter())
        log(QStringLiteral("Use optimization counter: ") + QString::number(walk.counter()));
    // The statistics take in every row, so a row that does not convert fails
    // the drawing wherever it stands.
    if (cursor.bad())
        throw store::Error(cursor.badMessage());
    Drawing drawing =
        std::move(walk).finish(getTemplateEnd(credentials).toUtf8(), TripStats::of(figures));
    drawing.glitches = cursor.glitches();
    drawing.implausibleSpeeds = figures.implausibleSpeeds();
    log(QStringLiteral("total points on map: ") + QString::number(drawing.segments));
    return drawing;
}

} // namespace

std::optional<Drawing> drawRange(const store::Source& db, store::StampRange range,
                                 const DrawOptions& options, const Credentials& credentials,
                                 const geo::Log& log, const std::function<void(const RangeFound&)>& found)
{
    return db.read([&] { return drawRangeOnce(db, range, options, credentials, log, found); });
}

} // namespace map
