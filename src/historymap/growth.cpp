/*
 * Brings the map of a grown file up to date by walking only its tail, from a resume stamp to the
 * end. confirmResume() tests whether a walk of the tail alone agrees with the whole walk, and
 * either drops the point or records what was counted before it. extendMap() relies on that record:
 * it takes the old tail out of the map, puts the new one in, and sets the resume point for the
 * next growth.
 */
#include "historymap/growth.h"

#include "store/rangewalk.h"

#include <algorithm>

namespace historymap {

namespace {

// What a walk found before a point: the whole walk's less the walk from it.
store::RangeCount countBefore(store::RangeCount whole, const store::RangeCount& after)
{
    whole.rows -= after.rows;
    whole.positions -= after.positions;
    whole.glitches.count -= after.glitches.count;
    for (size_t fault = 0; fault < whole.glitches.byFault.size(); ++fault)
        whole.glitches.byFault[fault] -= after.glitches.byFault[fault];
    // This cannot be had by subtraction, so it is emptied rather than carried over from the whole
    // walk.
    whole.glitches.firstId.clear();
    return whole;
}

bool sameTrips(const std::vector<trips::Trip>& a, std::vector<trips::Trip>::const_iterator from,
               std::vector<trips::Trip>::const_iterator to)
{
    const auto samePoint = [](const trips::Point& p, const trips::Point& q) {
        return p.stamp == q.stamp && p.latitude == q.latitude && p.longitude == q.longitude;
    };
    // Given both ends, std::equal also returns false when the numbers of trips differ.
    return std::equal(a.begin(), a.end(), from, to,
                      [&](const trips::Trip& p, const trips::Trip& q) {
                          return samePoint(p.start, q.start) && samePoint(p.end, q.end)
                              && p.movingMs == q.movingMs;
                      });
}

std::vector<trips::Trip>::const_iterator firstTripFrom(const std::vector<trips::Trip>& trips,
                                                       qint64 stamp)
{
    // Callers take everything from the trip found to the end as the tail, so trips must be in
    // order of their start.
    return std::find_if(trips.begin(), trips.end(),
                        [stamp](const trips::Trip& trip) { return trip.start.stamp >= stamp; });
}

// The walk of one file from a stamp to its end, in a map of its own.
struct TailWalk {
    FileMap map;
    store::RangeCount count;
};

TailWalk walkFrom(const store::Source& one, qint64 stamp, MapParts parts)
{
    FileMapBuilder builder(parts);
    TailWalk tail;
    tail.count = store::walkRange(one, {stamp, store::wholeHistory().to}, {&builder});
    tail.map = builder.take();
    return tail;
}

} // namespace

void confirmResume(const store::Source& one, FileMap& map, const store::RangeCount& count)
{
    if (!map.resume)
        return;
    FileMap::Resume& resume = *map.resume;
    const TailWalk tail = walkFrom(one, resume.stamp, {.grid = true, .where = false});
    // With 1000 positions, 600 of them before the point, the tail must find 400. Any difference
    // means that starting here changes the result, so the point is dropped.
    if (tail.count.positions != count.positions - resume.before.positions
        || tail.map.cells != resume.after || tail.map.lastStamp != map.lastStamp
        || !sameTrips(tail.map.trips, firstTripFrom(map.trips, resume.stamp), map.trips.end())) {
        map.resume.reset();
        return;
    }
    // Until now only the positions in before were used; from here on it holds the full counts.
    resume.before = countBefore(count, tail.count);
}

bool extendMap(const store::Source& one, FileMap& map, const CellList& kept, qint64 total,
               qint64 highest, QString& why)
{
    // map.resume must be set. It is copied because it may be replaced or reset below while its
    // counts are still needed.
    const FileMap::Resume resume = *map.resume;
    TailWalk tail = walkFrom(one, resume.stamp, {});
    // With 1000 rows before, 700 of them ahead of the point, and 50 added, the tail must have 350;
    // fewer means some were added ahead of it. Each return of false comes before map is first
    // changed.
    if (tail.count.rows != map.count.rows - resume.before.rows + (total - map.rows)) {
        why = QStringLiteral("rows were added before its last recording gap");
        return false;
    }
    // The cells before the point: the kept ones less those from it on.
    std::vector<Cell> all(size_t(kept.size()));
    if (!kept.read(0, kept.size(), all.data())) {
        why = QStringLiteral("the cells kept could not be read");
        return false;
    }
    std::vector<Cell> before;
    before.reserve(all.size());
    // Both lists are in key order, so one pass subtracts them: 10 kept less 4 in the tail leaves
    // 6, and a cell left with 0 is dropped. A tail cell that is missing from the kept ones, or
    // counts more than they do, stops after short of its end.
    auto after = resume.after.begin();
    for (const Cell& cell : all) {
        quint32 count = cell.count;
        if (after != resume.after.end() && after->key == cell.key) {
            if (after->count > count)
                break;
            count -= after->count;
            ++after;
        }
        if (count > 0)
            before.push_back({cell.key, count});
    }
    if (after != resume.after.end()) {
        why = QStringLiteral("the entry is damaged");
        return false;
    }
    // Copied because the merge below moves the original away, and the resume point may need it at
    // the end.
    std::vector<Cell> tailCells = tail.map.cells;
    map.cells = mergeCells({std::move(before), std::move(tail.map.cells)});
    // The visits' minutes: a recording gap lies before the point, so no
    // minute holds fixes from both sides of it.
    const qint64 minute = store::floorDiv(resume.stamp, whereMinuteMs);
    std::vector<std::pair<quint64, qint64>> pairs = map.where.pairs();
    std::erase_if(pairs, [minute](const auto& pair) { return pair.second >= minute; });
    const std::vector<std::pair<quint64, qint64>> tailPairs = tail.map.where.pairs();
    pairs.insert(pairs.end(), tailPairs.begin(), tailPairs.end());
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    map.where = Where(pairs);
    map.trips.erase(firstTripFrom(map.trips, resume.stamp), map.trips.cend());
    map.trips.insert(map.trips.end(), tail.map.trips.begin(), tail.map.trips.end());
    // A tail without fixes has no last stamp to give, so the old one stays.
    if (tail.map.hasFixes)
        map.lastStamp = tail.map.lastStamp;
    map.count = resume.before;
    map.count.add(tail.count);
    map.rows = total;
    map.highestRowid = highest;
    if (tail.map.resume) {
        // The phone slept again since: take up from there the next time.
        map.resume = std::move(tail.map.resume);
        // The tail counted from the old point, so what lay before that is added: 600 and 150 make
        // 750. confirmResume() compares with the map's count, trips and lastStamp, which must be
        // up to date by now.
        map.resume->before.positions += resume.before.positions;
        confirmResume(one, map, map.count);
    } else if (tail.count.positions <= map.count.positions / 2) {
        // The old point stays while the tail has at most half the positions, say 400 of 1000. The
        // next subtraction needs the cells of the tail as it is now.
        map.resume->after = std::move(tailCells);
    } else {
        map.resume.reset();
    }
    return true;
}

} // namespace historymap
