/*
 * Reads the fixes of a range into memory and draws the track from there. fetchFixes fills a
 * FixRows with the fixes, the counts and the first bad row; drawTrack then works without the
 * database, throws on a bad or missing row before the first step, and feeds each fix to both the
 * figures and the walk.
 */
#include "heldrows.h"

#include "geo/distance.h"
#include "geo/figures.h"
#include "map/stats.h"
#include "map/templates.h"
#include "map/thinning.h"
#include "store/trackcursor.h"

namespace testsupport {

void FixList::push_back(const store::Fix& fix)
{
    // Also true at size 0, so the first fix opens the first block. A block never grows past what
    // it reserved, so fixes already held do not move.
    if (size_ % blockSize == 0) {
        blocks_.push_back(std::make_unique<std::vector<store::Fix>>());
        blocks_.back()->reserve(blockSize);
    }
    blocks_.back()->push_back(fix);
    ++size_;
}

qint64 rowsInRange(const store::Database& db, store::StampRange range)
{
    return db.getSQLCount(QStringLiteral("SELECT count(*) FROM (%1)")
                              .arg(store::rangeRowsQuery(range, db.layout())));
}

FixRows fetchFixes(const store::Database& db, store::StampRange range, store::Need need)
{
    FixRows rows;
    rows.path = db.path();
    // Through the track cursor, as the walk reads: glitch runs are left out
    // before anything is drawn.
    store::TrackCursor cursor(db, range, need);
    store::Fix fix;
    while (cursor.next(fix)) {
        // A fix is not kept while the cursor reports a bad row, but the loop runs on, so the
        // counts taken after it cover the whole range.
        if (!cursor.bad())
            rows.fixes.push_back(fix);
    }
    rows.count = cursor.handed();
    rows.rowsRead = cursor.rowsRead();
    rows.firstBad = cursor.bad();
    return rows;
}

map::Drawing drawTrack(const FixRows& rows, const map::DrawOptions& options,
                       const map::Credentials& credentials, const geo::Log& log)
{
    const qsizetype total = rows.count;
    const int counter = map::thinningCounter(total, options.optimize);
    map::Walk walk(options, counter, map::getTemplateBegin(credentials).toUtf8(),
                   map::expectedLines(total, counter));
    log(QStringLiteral("Build points: ") + QString::number(total));
    if (counter)
        log(QStringLiteral("Use optimization counter: ") + QString::number(counter));

    // The statistics take in every row, so a row that does not convert fails
    // the drawing wherever it stands.
    if (rows.firstBad)
        throw store::Error(rows.firstBad->message(rows.path));
    // The loop below indexes up to total, so a shortfall must stop here: with 5 fixes held of 8,
    // the message names row 6.
    if (rows.fixes.size() < total)
        throw store::Error(QStringLiteral("Track file \"%1\": row %2 was not read")
                               .arg(rows.path)
                               .arg(rows.fixes.size() + 1));
    geo::TrackFigures figures;
    for (qsizetype i = 0; i < total; ++i) {
        const store::Fix& fix = rows.fixes[i];
        const double distance =
            i == 0 ? 0
                   : geo::getDistance(fix.latitude, fix.longitude, rows.fixes[i - 1].latitude,
                                      rows.fixes[i - 1].longitude);
        // The first fix has no predecessor and so makes no move: three fixes give two moves.
        if (i > 0)
            figures.addMove(distance, fix.speedMS);
        walk.step(fix, distance, i == 0);
    }
    map::Drawing drawing = std::move(walk).finish(map::getTemplateEnd(credentials).toUtf8(),
                                                  map::TripStats::of(figures));
    log(QStringLiteral("total points on map: ") + QString::number(drawing.segments));
    return drawing;
}

} // namespace testsupport
