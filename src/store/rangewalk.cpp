#include "store/rangewalk.h"

#include "store/database.h"
#include "store/readerthread.h"
#include "store/trackcursor.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

namespace store {

namespace {

// Rows between two reports of the running total: often enough for a
// progress bar, and nothing against the cost of reading them.
constexpr qint64 progressStep = 4096;

// The running total of the rows read, over every file the range touches,
// told to the observers of those files; each observer hears it once (the
// files of a history share one).
class Progress {
public:
    Progress(const Source& source, StampRange range)
    {
        for (const Database* file : source.filesFor(range)) {
            ReadObserver* observer = file->observer();
            if (observer
                && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
                observers_.push_back(observer);
        }
    }

    // A read starts, or starts over: it counts from 0 again.
    void restart() { next_ = progressStep; }
    // rows of the read so far.
    void at(qint64 rows)
    {
        if (rows < next_)
            return;
        tell(rows);
        next_ = (rows / progressStep + 1) * progressStep;
    }
    // Every row of the read.
    void end(qint64 rows) { tell(rows); }

private:
    // A read made anew says nothing until it gets past what the one before
    // it reached.
    void tell(qint64 rows)
    {
        if (rows <= told_)
            return;
        told_ = rows;
        for (ReadObserver* observer : observers_)
            observer->rowsRead(rows);
    }

    std::vector<ReadObserver*> observers_;
    qint64 next_ = progressStep;
    qint64 told_ = 0;
};

// The rows of a cursor read one batch ahead on a thread of their own: SQLite
// steps and converts the next rows on one core while the consumers take the
// rows before them on another, and a year's walk costs about the larger of
// the two instead of their sum. The rows reach the consumers in the same
// order, so what they make is the same. The reader stops at the first bad
// row (the rows after it are only counted) and at the end; what it threw is
// thrown again here. Stopping a read stays with the connection's observer,
// which SQLite asks on the reader's thread.
template <typename Row> class RowsAhead {
public:
    explicit RowsAhead(TrackCursor& cursor)
        : cursor_(cursor)
        , reader_("rows ahead", batchesAhead,
                  [this](Handover<Batch>& batches) { readAll(batches); })
    {
    }
    RowsAhead(const RowsAhead&) = delete;
    RowsAhead& operator=(const RowsAhead&) = delete;

    // The next batch, and the rows read up to its end; false once every row
    // is read (the cursor then tells the count), after rethrowing what the
    // reader threw.
    bool next(const std::vector<Row>*& rows, qint64& read)
    {
        taken_ = reader_.take();
        if (!taken_)
            return false;
        rows = &taken_->rows;
        read = taken_->read;
        return true;
    }

private:
    struct Batch {
        std::vector<Row> rows;
        qint64 read = 0;
    };
    // Rows in a batch: large enough that handing a batch over costs nothing
    // against its rows, small enough that the progress bar moves.
    static constexpr size_t batchRows = 4096;
    // Batches read ahead of the consumers at most.
    static constexpr size_t batchesAhead = 4;

    void readAll(Handover<Batch>& batches)
    {
        Row row;
        bool more = true;
        while (more && batches.room()) {
            Batch batch;
            batch.rows.reserve(batchRows);
            while (batch.rows.size() < batchRows && (more = cursor_.next(row))) {
                if (!cursor_.bad())
                    batch.rows.push_back(row);
            }
            batch.read = cursor_.rowsRead();
            batches.put(std::move(batch));
        }
    }

    TrackCursor& cursor_;
    std::optional<Batch> taken_;
    ReaderThread<Batch> reader_; // last: it reads through the rest
};

template <typename Row>
RangeCount readOnce(const Source& source, StampRange range, Need need,
                    const std::vector<RowConsumer<Row>*>& consumers, const WalkOptions& options,
                    Progress& progress)
{
    if (options.log && options.logQueries) {
        for (const QString& query : source.rowsQueries(range))
            options.log(query);
    }
    for (RowConsumer<Row>* consumer : consumers)
        consumer->restart();
    progress.restart();

    TrackCursor cursor(source, range, need);
    RowsAhead<Row> ahead(cursor);
    const std::vector<Row>* rows = nullptr;
    qint64 read = 0;
    // After a row whose values do not convert the rest are only counted:
    // the reader hands none of them, and the error names that row once the
    // count is known.
    while (ahead.next(rows, read)) {
        for (const Row& row : *rows) {
            for (RowConsumer<Row>* consumer : consumers)
                consumer->add(row);
        }
        progress.at(read);
    }

    const RangeCount count{cursor.rowsRead(), cursor.handed(), cursor.glitches()};
    progress.end(count.rows);
    if (options.log) {
        options.log(QStringLiteral("found: %1 records").arg(count.rows));
        if (count.glitches.count)
            options.log(count.glitches.logLine());
    }
    for (RowConsumer<Row>* consumer : consumers)
        consumer->counted(count);
    if (cursor.bad())
        throw Error(cursor.badMessage());
    for (RowConsumer<Row>* consumer : consumers)
        consumer->finish();
    return count;
}

template <typename Row>
RangeCount walk(const Source& source, StampRange range, Need need,
                const std::vector<RowConsumer<Row>*>& consumers, const WalkOptions& options)
{
    const auto handedOn = [&] {
        return std::any_of(consumers.begin(), consumers.end(),
                           [](const RowConsumer<Row>* consumer) { return consumer->handedOn(); });
    };
    Progress progress(source, range);
    RangeCount count;
    std::exception_ptr failure; // of the read before, once output has left
    source.read([&] {
        // Reading again would hand the output that has left on twice: the
        // read before stands, with its failure if it failed.
        if (handedOn()) {
            if (failure)
                std::rethrow_exception(failure);
            return;
        }
        failure = nullptr;
        try {
            count = readOnce(source, range, need, consumers, options, progress);
        } catch (const Error&) {
            failure = std::current_exception();
            throw;
        }
    });
    return count;
}

} // namespace

RangeCount walkRange(const Source& source, StampRange range, Need need,
                     const std::vector<FixConsumer*>& consumers, const WalkOptions& options)
{
    if (need == Need::Timed)
        throw std::invalid_argument("walkRange: rows of Need::Timed go to TimedFixConsumers");
    return walk(source, range, need, consumers, options);
}

RangeCount walkRange(const Source& source, StampRange range,
                     const std::vector<TimedFixConsumer*>& consumers, const WalkOptions& options)
{
    return walk(source, range, Need::Timed, consumers, options);
}

} // namespace store
