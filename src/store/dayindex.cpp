#include "store/dayindex.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace store {

qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return quotient - (value % divisor < 0 ? 1 : 0);
}

namespace {

// splitmix64's finalizer: every bit of the input moves about half the bits
// of the output.
quint64 mix(quint64 x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A stamp as stored: its type and its value (the bytes of text or a blob
// folded in, FNV-1a). Taken before the pass reads text as a number, which
// changes the value's type.
struct StampBits {
    int type = SQLITE_NULL;
    quint64 bits = 0;
};

StampBits stampBits(sqlite3_value* stamp)
{
    const int type = sqlite3_value_type(stamp);
    quint64 bits = 0;
    switch (type) {
    case SQLITE_INTEGER:
        bits = quint64(sqlite3_value_int64(stamp));
        break;
    case SQLITE_FLOAT: {
        const double value = sqlite3_value_double(stamp);
        std::memcpy(&bits, &value, sizeof bits);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(
            type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(stamp))
                                : sqlite3_value_blob(stamp));
        const int size = sqlite3_value_bytes(stamp);
        bits = 0xcbf29ce484222325ULL;
        for (int i = 0; i < size; ++i)
            bits = (bits ^ bytes[i]) * 0x100000001b3ULL;
        break;
    }
    default:
        break;
    }
    return {type, bits};
}

// What a sample keeps of a row.
quint64 sampleDigest(qint64 rowid, StampBits stamp)
{
    return mix(mix(quint64(rowid)) ^ (stamp.bits + quint64(stamp.type) * 0x9e3779b97f4a7c15ULL));
}

} // namespace

// Adds rows one by one. Runs as an aggregate inside SQLite's own loop over
// the table, which costs far less per row than stepping a statement row by
// row from here.
class DayIndex::Builder {
public:
    // Adds to index, which may hold the slots of an earlier pass already.
    Builder(DayIndex& index, ReadObserver* observer, std::vector<RowSample>* samples)
        : index_(index)
        , table_(index.slots_)
        , observer_(observer)
        , samples_(samples)
    {
        for (size_t i = 0; i < table_.size(); ++i)
            where_.emplace(table_[i].key, i);
        if (samples_)
            samples_->clear();
    }

    void add(sqlite3_value* rowidValue, sqlite3_value* stampValue)
    {
        ++index_.total_;
        ++passed_;
        if (observer_ && passed_ % 65536 == 0)
            observer_->rowsRead(passed_);

        qint64 rowid = 0;
        if (sqlite3_value_type(rowidValue) == SQLITE_INTEGER) {
            rowid = sqlite3_value_int64(rowidValue);
            index_.highestRowid_ = std::max(index_.highestRowid_, rowid);
            if (samples_)
                sample(rowid, stampValue);
        } else {
            index_.rowidsUsable_ = false;
        }

        qint64 stamp = 0;
        int type = sqlite3_value_type(stampValue);
        // The range test compares with NUMERIC affinity, which reads text
        // that is wholly a number as that number, by the very rule that
        // sqlite3_value_numeric_type() applies. The phone app writes no text.
        if (type == SQLITE_TEXT)
            type = sqlite3_value_numeric_type(stampValue);
        switch (type) {
        case SQLITE_INTEGER:
            stamp = sqlite3_value_int64(stampValue);
            break;
        case SQLITE_FLOAT: {
            // A REAL stamp lies in [A, B) exactly when its floor does, A and
            // B being whole numbers. Values beyond the 64-bit range lie
            // outside every range of whole-number bounds.
            const double value = sqlite3_value_double(stampValue);
            if (!(value >= -0x1p63 && value < 0x1p63)) {
                ++index_.numeric_;
                return;
            }
            stamp = qint64(std::floor(value));
            break;
        }
        case SQLITE_NULL:
            return;
        default:
            ++index_.unordered_;
            return;
        }
        ++index_.numeric_;

        // Rows mostly come in time order, so the slot of a row is nearly
        // always the slot of the row before; the map finds the others.
        const qint64 key = floorDiv(stamp, slotMs);
        if (table_.empty() || table_[current_].key != key) {
            const auto [found, added] = where_.try_emplace(key, table_.size());
            if (added) {
                if (!table_.empty() && key < table_.back().key)
                    sorted_ = false;
                table_.push_back({key, 0, rowid, rowid});
            }
            current_ = found->second;
        }
        Slot& slot = table_[current_];
        ++slot.count;
        slot.lowRowid = std::min(slot.lowRowid, rowid);
        slot.highRowid = std::max(slot.highRowid, rowid);
    }

    void finish()
    {
        if (!sorted_)
            std::sort(table_.begin(), table_.end(),
                      [](const Slot& a, const Slot& b) { return a.key < b.key; });
        table_.shrink_to_fit();
        if (samples_) {
            if (passed_ > 0 && (samples_->empty() || samples_->back().rowid != lastRowid_))
                samples_->push_back({lastRowid_, sampleDigest(lastRowid_, lastStamp_)});
            // Rowids that are no integers cannot be looked up again.
            if (!index_.rowidsUsable_)
                samples_->clear();
        }
        if (observer_)
            observer_->rowsRead(passed_);
    }

    static void step(sqlite3_context* context, int, sqlite3_value** values)
    {
        auto* builder = static_cast<Builder*>(sqlite3_user_data(context));
        try {
            builder->add(values[0], values[1]);
        } catch (const std::bad_alloc&) {
            sqlite3_result_error_nomem(context);
        }
    }
    static void final(sqlite3_context* context) { sqlite3_result_null(context); }

private:
    // Rows at every stride-th place of the pass, from its first, and its
    // last row: when the samples fill up, every other one goes and the
    // stride doubles, so they stay evenly spread over the rows passed
    // whatever their number, for a few operations a row.
    void sample(qint64 rowid, sqlite3_value* stamp)
    {
        const qint64 place = passed_ - 1;
        lastRowid_ = rowid;
        lastStamp_ = stampBits(stamp);
        if (place != nextPlace_)
            return;
        samples_->push_back({rowid, sampleDigest(rowid, lastStamp_)});
        if (samples_->size() == size_t(sampleCount - 1)) {
            size_t kept = 0;
            for (size_t i = 0; i < samples_->size(); i += 2)
                (*samples_)[kept++] = (*samples_)[i];
            samples_->resize(kept);
            stride_ *= 2;
        }
        nextPlace_ = qint64(samples_->size()) * stride_;
    }

    DayIndex& index_;
    std::vector<Slot>& table_;
    ReadObserver* observer_;
    std::vector<RowSample>* samples_;
    std::unordered_map<qint64, size_t> where_;
    size_t current_ = 0;
    bool sorted_ = true;
    qint64 passed_ = 0; // rows of this pass
    qint64 stride_ = 1;
    qint64 nextPlace_ = 0;
    qint64 lastRowid_ = 0;
    StampBits lastStamp_;
};

DayIndex DayIndex::build(const Database& db, std::vector<RowSample>* samples)
{
    DayIndex index;
    pass(db, index, std::nullopt, samples);
    index.layout_ = db.layout();
    return index;
}

DayIndex DayIndex::extended(const Database& db, qint64 afterRowid,
                            std::vector<RowSample>* samples) const
{
    DayIndex index = *this;
    pass(db, index, afterRowid, samples);
    return index;
}

void DayIndex::pass(const Database& db, DayIndex& index, std::optional<qint64> afterRowid,
                    std::vector<RowSample>* samples)
{
    ReadObserver* observer = db.observer();
    if (observer) {
        // Rowids mostly run from 1 without gaps; their maximum is found at once.
        Statement highest = db.prepare(QStringLiteral("SELECT max(rowid) FROM points"));
        if (highest.step())
            observer->rowsExpected(sqlite3_column_int64(highest.handle(), 0)
                                   - (afterRowid ? std::max<qint64>(*afterRowid, 0) : 0));
    }
    Builder builder(index, observer, samples);
    // A function of this connection only, gone again before this returns;
    // the file is not touched.
    static const char name[] = "drovanta_day_index";
    sqlite3_create_function_v2(db.handle(), name, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, &builder,
                               nullptr, &Builder::step, &Builder::final, nullptr);
    const auto unregister = qScopeGuard([&] {
        sqlite3_create_function_v2(db.handle(), name, 2, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
    });
    // Rows added later have higher rowids: SQLite walks the table from the
    // first of them only.
    QString sql = QStringLiteral("SELECT drovanta_day_index(rowid, stamp) FROM ")
                  + pointsTable(db.layout());
    if (afterRowid)
        sql += QStringLiteral(" WHERE rowid > %1").arg(*afterRowid);
    Statement pass = db.prepare(sql);
    while (pass.step()) {
    }
    builder.finish();
}

DayIndex DayIndex::merge(const std::vector<const DayIndex*>& indexes)
{
    DayIndex merged;
    merged.rowidsUsable_ = false;
    bool exact = true;
    for (const DayIndex* index : indexes) {
        merged.slots_.insert(merged.slots_.end(), index->slots_.begin(), index->slots_.end());
        merged.total_ += index->total_;
        exact = exact && index->exact();
    }
    merged.numeric_ = exact ? 1 : 0;
    merged.unordered_ = exact ? 0 : 1;
    std::sort(merged.slots_.begin(), merged.slots_.end(),
              [](const Slot& a, const Slot& b) { return a.key < b.key; });
    std::vector<Slot> combined;
    combined.reserve(merged.slots_.size());
    for (const Slot& slot : merged.slots_) {
        if (!combined.empty() && combined.back().key == slot.key)
            combined.back().count += slot.count;
        else
            combined.push_back({slot.key, slot.count, 0, 0});
    }
    merged.slots_ = std::move(combined);
    return merged;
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

quint64 DayIndex::slotsDigest(StampRange range) const
{
    quint64 digest = mix(0x6a09e667f3bcc908ULL);
    for (auto it = lowerBound(floorDiv(range.from, slotMs));
         it != slots_.end() && it->key * slotMs < range.to; ++it) {
        for (const qint64 value : {it->key, it->count, it->lowRowid, it->highRowid})
            digest = mix(digest ^ quint64(value));
    }
    return digest;
}

std::optional<RowidSpan> DayIndex::rowsBound(StampRange range) const
{
    if (rowidsUsable_ && answers(range))
        return span(range);
    // A range within slots (a trip, the minutes near a place) has its rows
    // among those of the slots that hold its ends and those between.
    const std::optional<StampRange> whole = covering(range);
    if (!rowidsUsable_ || !exact() || !whole)
        return std::nullopt;
    return span(*whole);
}

QString DayIndex::rowsQuery(StampRange range, const QString& columns) const
{
    if (const std::optional<RowidSpan> rows = rowsBound(range))
        return rangeRowsQuery(range, rows->first, rows->last, layout_, columns);
    return rangeRowsQuery(range, layout_);
}

std::optional<StampRange> DayIndex::covering(StampRange range)
{
    if (range.from >= range.to)
        return std::nullopt;
    const qint64 first = floorDiv(range.from, slotMs);
    const qint64 last = floorDiv(range.to - 1, slotMs);
    if (last >= std::numeric_limits<qint64>::max() / slotMs - 1
        || first <= std::numeric_limits<qint64>::min() / slotMs)
        return std::nullopt;
    return StampRange{first * slotMs, (last + 1) * slotMs};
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

std::optional<qint64> DayIndex::highestRowid() const
{
    if (total_ == 0 || !rowidsUsable_)
        return std::nullopt;
    return highestRowid_;
}

std::vector<RowSample> readRowSamples(const Database& db, const std::vector<qint64>& rowids)
{
    std::vector<RowSample> samples;
    if (rowids.empty())
        return samples;
    QStringList list;
    for (const qint64 rowid : rowids)
        list << QString::number(rowid);
    Statement rows = db.prepare(QStringLiteral("SELECT rowid, stamp FROM %1 WHERE rowid IN (%2) "
                                               "ORDER BY rowid")
                                    .arg(pointsTable(db.layout()), list.join(QLatin1Char(','))));
    while (rows.step()) {
        if (sqlite3_column_type(rows.handle(), 0) != SQLITE_INTEGER)
            continue;
        const qint64 rowid = sqlite3_column_int64(rows.handle(), 0);
        // A copy SQLite protects: a column's own value may only be handed on.
        sqlite3_value* stamp = sqlite3_value_dup(sqlite3_column_value(rows.handle(), 1));
        if (!stamp)
            throw std::bad_alloc();
        samples.push_back({rowid, sampleDigest(rowid, stampBits(stamp))});
        sqlite3_value_free(stamp);
    }
    return samples;
}

qsizetype DayIndex::memoryBytes() const
{
    return qsizetype(sizeof(DayIndex) + slots_.capacity() * sizeof(Slot));
}

QString rowsQuery(const Database& db, StampRange range)
{
    const DayIndex* index = db.dayIndex();
    return index ? index->rowsQuery(range, db.fixColumns()) : rangeRowsQuery(range, db.layout());
}

} // namespace store
