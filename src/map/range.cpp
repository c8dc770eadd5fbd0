#include "map/range.h"

#include "geo/distance.h"
#include "map/templates.h"
#include "map/thinning.h"
#include "map/walk.h"
#include "store/dayindex.h"
#include "store/fixes.h"

#include <limits>
#include <vector>

namespace map {

namespace {

// A walk that holds for results of at most maxRows rows.
struct Candidate {
    qsizetype maxRows;
    Walk walk;
};

std::optional<Drawing> drawRangeOnce(const store::Database& db, store::StampRange range,
                                     const DrawOptions& options, const Credentials& credentials,
                                     const geo::Log& log,
                                     const std::function<void(qsizetype)>& found)
{
    log(store::rowsQuery(db, range));
    store::FixCursor cursor(db, range, rowsNeeded(options));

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
    store::Fix fix;
    while (cursor.next(fix)) {
        ++rows;
        while (candidates[live].maxRows < rows)
            ++live;
        if (cursor.bad()) {
            for (size_t c = live; c < candidates.size(); ++c) {
                if (candidates[c].walk.walking())
                    candidates[c].walk.stopAtBadRow();
            }
            continue;
        }
        const bool first = rows == 1;
        const double distance = first ? 0
                                      : geo::getDistance(fix.latitude, fix.longitude,
                                                         previousLatitude, previousLongitude);
        for (size_t c = live; c < candidates.size(); ++c) {
            if (candidates[c].walk.walking())
                candidates[c].walk.step(fix, distance, first);
        }
        previousLatitude = fix.latitude;
        previousLongitude = fix.longitude;
    }

    log(QStringLiteral("found: ") + QString::number(rows) + QStringLiteral(" records"));
    if (found)
        found(rows);
    if (rows == 0)
        return std::nullopt;

    Walk& walk = candidates[live].walk;
    log(QStringLiteral("Build points: ") + QString::number(rows));
    if (walk.counter())
        log(QStringLiteral("Use optimization counter: ") + QString::number(walk.counter()));
    if (walk.endedAtBadRow())
        throw store::Error(cursor.bad()->message(db.path()));
    Drawing drawing = std::move(walk).finish(getTemplateEnd(credentials).toUtf8());
    log(QStringLiteral("total points on map: ") + QString::number(drawing.segments));
    return drawing;
}

} // namespace

std::optional<Drawing> drawRange(const store::Database& db, store::StampRange range,
                                 const DrawOptions& options, const Credentials& credentials,
                                 const geo::Log& log, const std::function<void(qsizetype)>& found)
{
    return db.read([&] { return drawRangeOnce(db, range, options, credentials, log, found); });
}

} // namespace map
