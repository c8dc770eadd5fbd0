#pragma once

// The drawing as it once ran: every row of a range fetched and held first,
// then walked. The program draws while it reads (map::drawRange); this plain
// two-step version stays as the reference the streaming one is checked
// against, in the tests and the fuzzer.

#include "geo/log.h"
#include "map/credentials.h"
#include "map/walk.h"
#include "store/database.h"
#include "store/fixes.h"
#include "store/stamp.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

// Fixes held in fixed-size blocks: growing never copies what is there, so a
// year of several million fixes costs its own size and no more.
class FixList {
public:
    static constexpr qsizetype blockSize = 1 << 16;

    void push_back(const store::Fix& fix);
    qsizetype size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const store::Fix& operator[](qsizetype i) const { return (*blocks_[i / blockSize])[i % blockSize]; }

private:
    std::vector<std::unique_ptr<std::vector<store::Fix>>> blocks_;
    qsizetype size_ = 0;
};

// The whole result of a range, fetched before anything is drawn: count is the
// number of positions (rows less the GPS glitches left out), fixes holds those
// before the first bad value (all of them when there is none).
struct FixRows {
    QString path; // the track file, for messages
    FixList fixes;
    qsizetype count = 0;
    qsizetype rowsRead = 0; // every row of the result
    std::optional<store::BadValue> firstBad;
};

FixRows fetchFixes(const store::Database& db, store::StampRange range, store::Need need);

// The rows of range as SQLite counts those of the plain range query (every
// row, glitches and bad values included): what the month's list, the day
// index and every reader of the range must agree with.
qint64 rowsInRange(const store::Database& db, store::StampRange range);

// Builds the page of a non-empty held result. Writes "Build points: N", "Use
// optimization counter: C" and "total points on map: S" to log as it goes.
// Throws store::Error when a row's values do not convert (rows.firstBad),
// also past the segment cap: the statistics cover every row.
map::Drawing drawTrack(const FixRows& rows, const map::DrawOptions& options,
                       const map::Credentials& credentials, const geo::Log& log);

} // namespace testsupport
