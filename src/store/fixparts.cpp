#include "store/fixparts.h"

#include "store/readerthread.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

namespace store {

namespace {

std::atomic<qint64> partRowsSet{0};
std::atomic<int> readersSet{0};

// Connections reading a long range side by side: one a core, the walk's own
// among them; more than four only hold more rows in memory while the
// drawing, on a core of its own, takes them.
int readersWanted()
{
    const int set = readersSet.load();
    if (set > 0)
        return set;
    return std::clamp(int(std::thread::hardware_concurrency()), 2, 4);
}

} // namespace

// One part as its cursor read it: the rows it handed on (a glitch is left
// out, every row after its first bad value is in), each with its stamp and
// id, and what the cursor counted.
struct PartRows {
    std::vector<Fix> fixes;
    std::vector<TimedFix> timed;
    std::vector<qint64> stamps;
    std::vector<qint64> ids;
    qsizetype rows = 0;
    Glitches glitches;
    std::optional<BadValue> bad; // its row counted within the part
    qsizetype badIndex = -1;     // the bad row among those handed on

    template <typename Row> std::vector<Row>& handed()
    {
        if constexpr (std::is_same_v<Row, Fix>)
            return fixes;
        else
            return timed;
    }
};

// Reads its parts (every n-th), in order, on a thread of its own through a
// connection of its own, at most two parts ahead of the one taken. A failure (an error
// of SQLite, a stop) is kept and thrown where its part is taken, so it
// lands where the one statement would have thrown it.
class PartReader {
public:
    PartReader(Database db, StampRange range, Need need, std::vector<RowidSpan> parts)
        : db_(std::move(db))
        , range_(range)
        , need_(need)
        , parts_(std::move(parts))
        , reader_("rows in turn", 2, [this](Ready& ready) { readAll(ready); })
    {
    }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // The next part; waits for it.
    std::unique_ptr<PartRows> take()
    {
        std::optional<std::unique_ptr<PartRows>> part = reader_.take();
        if (!part)
            throw std::logic_error("FixParts: a part taken beyond the last");
        return std::move(*part);
    }

private:
    using Ready = Handover<std::unique_ptr<PartRows>>;

    void readAll(Ready& ready)
    {
        for (const RowidSpan& span : parts_) {
            if (!ready.room())
                return;
            auto part = std::make_unique<PartRows>();
            if (need_ == Need::Timed)
                read<TimedFix>(span, *part, ready);
            else
                read<Fix>(span, *part, ready);
            if (ready.closed())
                return;
            ready.put(std::move(part));
        }
    }

    template <typename Row> void read(RowidSpan span, PartRows& part, const Ready& ready)
    {
        FixCursor cursor(db_, range_, need_, span);
        std::vector<Row>& rows = part.handed<Row>();
        Row row;
        while (cursor.next(row)) {
            if (part.badIndex < 0 && cursor.bad()) {
                part.bad = cursor.bad();
                part.badIndex = qsizetype(rows.size());
            }
            rows.push_back(row);
            part.stamps.push_back(cursor.rowStamp());
            part.ids.push_back(cursor.rowIdNumber());
            // A reader being stopped leaves its part half read.
            if ((rows.size() & 4095) == 0 && ready.closed())
                return;
        }
        part.rows = cursor.rowsRead();
        part.glitches = cursor.glitches();
    }

    Database db_;
    StampRange range_;
    Need need_;
    std::vector<RowidSpan> parts_;
    ReaderThread<std::unique_ptr<PartRows>> reader_; // last: it reads through the rest
};

std::unique_ptr<FixParts> FixParts::make(const Database& db, StampRange range, Need need)
{
    const DayIndex* index = db.dayIndex();
    if (!index || !db.idsAreRowids())
        return nullptr;
    const std::optional<RowidSpan> whole = index->rowsBound(range);
    const qint64 set = partRowsSet.load();
    const qint64 partRows = set > 0 ? set : defaultPartRows;
    // Rowids are at most 2^63 - 1: the span's length is taken in doubles.
    if (!whole || whole->empty()
        || double(whole->last) - double(whole->first) + 1 < 4.0 * double(partRows))
        return nullptr;
    std::vector<Database> partners;
    for (int reader = 1; reader < readersWanted(); ++reader) {
        try {
            partners.push_back(db.openAgain());
        } catch (const Error&) {
            // Fewer connections read it; with none, the one statement.
            break;
        }
    }
    if (partners.empty())
        return nullptr;
    return std::make_unique<FixParts>(db, std::move(partners), range, need, *whole, partRows);
}

void FixParts::setPartRows(qint64 rows)
{
    partRowsSet.store(rows);
}

void FixParts::setReaders(int readers)
{
    readersSet.store(readers);
}

FixParts::FixParts(const Database& db, std::vector<Database> partners, StampRange range,
                   Need need, RowidSpan whole, qint64 partRows)
    : db_(db)
    , range_(range)
    , need_(need)
    , whole_(whole)
    , partRows_(partRows)
    , partCount_((whole.last - whole.first) / partRows + 1)
    , readers_(qint64(partners.size()) + 1)
{
    for (qint64 reader = 1; reader < readers_; ++reader) {
        std::vector<RowidSpan> parts;
        for (qint64 part = reader; part < partCount_; part += readers_)
            parts.push_back(partSpan(part));
        partners_.push_back(std::make_unique<PartReader>(std::move(partners[size_t(reader - 1)]),
                                                         range, need, std::move(parts)));
    }
}

FixParts::~FixParts() = default;

RowidSpan FixParts::partSpan(qint64 part) const
{
    const qint64 first = whole_.first + part * partRows_;
    const qint64 last = part == partCount_ - 1 ? whole_.last : first + partRows_ - 1;
    return {first, last};
}

template <typename Row> void FixParts::handTaken(Row& out)
{
    current_ = at_++;
    if (takenCounting_)
        return;
    out = taken_->handed<Row>()[size_t(current_)];
    if (!bad_ && current_ == taken_->badIndex) {
        bad_ = taken_->bad;
        bad_->row += before_;
    }
}

template <typename Row> bool FixParts::nextRow(Row& out)
{
    for (;;) {
        if (inline_) {
            if (inline_->next(out)) {
                if (!bad_ && inline_->bad()) {
                    bad_ = inline_->bad();
                    bad_->row += before_;
                }
                return true;
            }
            before_ += inline_->rowsRead();
            glitches_.add(inline_->glitches());
            inline_.reset();
            ++part_;
        } else if (taken_) {
            if (at_ < takenHanded_) {
                handTaken(out);
                return true;
            }
            before_ += taken_->rows;
            // After a bad value no row is looked at, so none is a glitch.
            if (!takenCounting_)
                glitches_.add(taken_->glitches);
            taken_.reset();
            ++part_;
        }
        if (part_ >= partCount_)
            return false;
        if (part_ % readers_ == 0) {
            inline_.emplace(db_, range_, need_, partSpan(part_));
            if (bad_)
                inline_->countOnly();
        } else {
            taken_ = partners_[size_t(part_ % readers_ - 1)]->take();
            takenCounting_ = bad_.has_value();
            takenHanded_ = takenCounting_ ? taken_->rows : qsizetype(taken_->handed<Row>().size());
            at_ = 0;
            current_ = -1;
        }
    }
}

bool FixParts::next(Fix& fix)
{
    return nextRow(fix);
}

bool FixParts::next(TimedFix& fix)
{
    return nextRow(fix);
}

qsizetype FixParts::rowsRead() const
{
    // Within a part read ahead, the rows handed so far (its glitches count
    // once it is done).
    return before_ + (inline_ ? inline_->rowsRead() : taken_ ? at_ : 0);
}

Glitches FixParts::glitches() const
{
    Glitches all = glitches_;
    if (inline_)
        all.add(inline_->glitches());
    return all;
}

qsizetype FixParts::handed() const
{
    return rowsRead() - glitches().count;
}

QString FixParts::rowId() const
{
    if (inline_)
        return inline_->rowId();
    if (taken_ && !takenCounting_ && current_ >= 0 && current_ < qsizetype(taken_->ids.size()))
        return QString::number(taken_->ids[size_t(current_)]);
    return QStringLiteral("(unknown)");
}

qint64 FixParts::rowStamp() const
{
    if (inline_)
        return inline_->rowStamp();
    if (taken_ && !takenCounting_ && current_ >= 0
        && current_ < qsizetype(taken_->stamps.size()))
        return taken_->stamps[size_t(current_)];
    return noStamp;
}

} // namespace store
