#include "store/dayindex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace store {

namespace {

qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return quotient - (value % divisor < 0 ? 1 : 0);
}

} // namespace

DayIndex DayIndex::build(const Database& db)
{
    DayIndex index;
    ReadObserver* observer = db.observer();
    if (observer) {
        // Rowids mostly run from 1 without gaps; their maximum is found at once.
        Statement highest = db.prepare(QStringLiteral("SELECT max(rowid) FROM points"));
        if (highest.step())
            observer->rowsExpected(sqlite3_column_int64(highest.handle(), 0));
    }
    Statement stmt = db.prepare(QStringLiteral("SELECT rowid, stamp FROM points"));
    sqlite3_stmt* row = stmt.handle();

    // Rows mostly come in time order, so the slot of a row is nearly always
    // the slot of the row before; the map finds the others.
    std::unordered_map<qint64, size_t> where;
    size_t current = 0;
    bool sorted = true;
    std::vector<Slot>& table = index.slots_;
    while (stmt.step()) {
        ++index.total_;
        if (observer && index.total_ % 65536 == 0)
            observer->rowsRead(index.total_);

        qint64 rowid = 0;
        if (sqlite3_column_type(row, 0) == SQLITE_INTEGER)
            rowid = sqlite3_column_int64(row, 0);
        else
            index.rowidsUsable_ = false;

        qint64 stamp = 0;
        switch (sqlite3_column_type(row, 1)) {
        case SQLITE_INTEGER:
            stamp = sqlite3_column_int64(row, 1);
            break;
        case SQLITE_FLOAT: {
            // A REAL stamp lies in [A, B) exactly when its floor does, A and
            // B being whole numbers. Values beyond the 64-bit range lie
            // outside every range of whole-number bounds.
            const double value = sqlite3_column_double(row, 1);
            if (!(value >= -0x1p63 && value < 0x1p63)) {
                ++index.numeric_;
                continue;
            }
            stamp = qint64(std::floor(value));
            break;
        }
        case SQLITE_NULL:
            continue;
        default:
            ++index.unordered_;
            continue;
        }
        ++index.numeric_;

        const qint64 key = floorDiv(stamp, slotMs);
        if (table.empty() || table[current].key != key) {
            const auto [found, added] = where.try_emplace(key, table.size());
            if (added) {
                if (!table.empty() && key < table.back().key)
                    sorted = false;
                table.push_back({key, 0, rowid, rowid});
            }
            current = found->second;
        }
        Slot& slot = table[current];
        ++slot.count;
        slot.lowRowid = std::min(slot.lowRowid, rowid);
        slot.highRowid = std::max(slot.highRowid, rowid);
    }
    if (!sorted)
        std::sort(table.begin(), table.end(),
                  [](const Slot& a, const Slot& b) { return a.key < b.key; });
    table.shrink_to_fit();
    if (observer)
        observer->rowsRead(index.total_);
    return index;
}

bool DayIndex::onSlots(StampRange range)
{
    return range.from % slotMs == 0 && range.to % slotMs == 0;
}

std::vector<DayIndex::Slot>::const_iterator DayIndex::lowerBound(qint64 key) const
{
    return std::lower_bound(slots_.begin(), slots_.end(), key,
                            [](const Slot& slot, qint64 k) { return slot.key < k; });
}

qint64 DayIndex::count(StampRange range) const
{
    if (range.from >= range.to)
        return 0;
    const qint64 end = floorDiv(range.to, slotMs);
    qint64 n = 0;
    for (auto it = lowerBound(floorDiv(range.from, slotMs)); it != slots_.end() && it->key < end;
         ++it)
        n += it->count;
    return n;
}

RowidSpan DayIndex::span(StampRange range) const
{
    RowidSpan span;
    if (range.from >= range.to)
        return span;
    const qint64 end = floorDiv(range.to, slotMs);
    for (auto it = lowerBound(floorDiv(range.from, slotMs)); it != slots_.end() && it->key < end;
         ++it) {
        if (span.empty()) {
            span = {it->lowRowid, it->highRowid};
        } else {
            span.first = std::min(span.first, it->lowRowid);
            span.last = std::max(span.last, it->highRowid);
        }
    }
    return span;
}

QString DayIndex::rowsQuery(StampRange range) const
{
    if (!rowidsUsable_ || !answers(range))
        return rangeRowsQuery(range);
    const RowidSpan rows = span(range);
    return rangeRowsQuery(range, rows.first, rows.last);
}

std::optional<StampRange> DayIndex::extent() const
{
    if (slots_.empty())
        return std::nullopt;
    constexpr qint64 lastKey = std::numeric_limits<qint64>::max() / slotMs;
    const qint64 end = slots_.back().key < lastKey ? (slots_.back().key + 1) * slotMs
                                                   : std::numeric_limits<qint64>::max();
    return StampRange{slots_.front().key * slotMs, end};
}

qsizetype DayIndex::memoryBytes() const
{
    return qsizetype(sizeof(DayIndex) + slots_.capacity() * sizeof(Slot));
}

QString rowsQuery(const Database& db, StampRange range)
{
    const DayIndex* index = db.dayIndex();
    return index ? index->rowsQuery(range) : rangeRowsQuery(range);
}

} // namespace store
