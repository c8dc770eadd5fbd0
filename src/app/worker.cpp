#include "app/worker.h"

#include "historymap/historymap.h"
#include "pass/historypass.h"
#include "store/dayindex.h"

#include <malloc.h>

namespace app {

store::History& JobContext::history() const
{
    return worker_.history_;
}

void JobContext::log(const QString& line) const
{
    worker_.log(line);
}

void JobContext::expectRows(qint64 rows) const
{
    worker_.expected_ = rows;
}

qint64 JobContext::rowsIn(store::StampRange range) const
{
    const store::DayIndex* index = history().index().get();
    return index && index->answers(range) ? index->count(range) : -1;
}

void JobContext::stopWhen(std::function<bool()> stale) const
{
    worker_.stale_ = std::move(stale);
}

void JobContext::logQueries(store::StampRange range) const
{
    for (const QString& query : source().rowsQueries(range))
        log(query);
}

std::shared_ptr<const historymap::HistoryMap> JobContext::historyMap(const QTimeZone& zone) const
{
    auto& map = worker_.map_;
    if (!map) {
        map = std::make_shared<const historymap::HistoryMap>(
            pass::learnHistory(source(), zone, logger()));
        // Making the map took several times what it keeps: the heap gives
        // the rest back now rather than holding it for the next job.
        ::malloc_trim(0);
    }
    return map;
}

void JobContext::forgetHistoryMap() const
{
    worker_.map_.reset();
}

Worker::Worker(QObject* parent)
    : QObject(parent)
{
    history_.setObserver(this);
    // What the day index cache finds goes to the debug log.
    history_.setLog([this](const QString& line) { log(line); });
    runner_ = new QObject;
    runner_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, runner_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("track reader"));
    thread_.start();
}

Worker::~Worker()
{
    // What runs stops at SQLite's next look; what waits is dropped.
    stopping_ = true;
    thread_.quit();
    thread_.wait();
}

void Worker::post(std::function<Result()> job, std::function<void(const Result&)> done)
{
    if (++pending_ == 1)
        emit busyChanged(true);
    ++waiting_;
    QMetaObject::invokeMethod(
        runner_,
        [this, job = std::move(job), done = std::move(done), stops = stops_.load()] {
            --waiting_;
            sinceProgress_.invalidate();
            expected_ = -1;
            readsBefore_ = lastRows_ = told_ = 0;
            stale_ = {};
            jobStops_ = stops;
            const Result outcome = job();
            stale_ = {};
            QMetaObject::invokeMethod(
                this,
                [this, outcome, done] {
                    // A callback that posts more keeps the worker busy:
                    // idle only once nothing is left.
                    done(outcome);
                    if (--pending_ == 0) {
                        emit busyChanged(false);
                        emit idle();
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void Worker::execute(const JobSteps& steps, JobOutcome& outcome, const std::function<void()>& body)
{
    if ((steps.stale && steps.stale()) || (steps.needsHistory && !history_.isOpen())
        || jobStops_ != stops_.load()) {
        outcome.cancelled = true;
        return;
    }
    stale_ = steps.stale;
    try {
        if (steps.refresh) {
            outcome.reopened = refresh();
            if (!outcome.reopened.error.isEmpty())
                return;
        }
        if (steps.wholeHistory)
            expected_ = history_.total();
        body();
        // Stopped once done: nothing shows it all the same.
        if (jobStops_ != stops_.load()) {
            outcome.cancelled = true;
            return;
        }
        // A job that read rows ends full, whatever the reads told.
        if (expected_ > 0 && readsBefore_ + lastRows_ > 0 && told_ < expected_) {
            told_ = expected_;
            emit progress(expected_, expected_);
        }
    } catch (const store::Interrupted&) {
        // Replaced by a newer request, or the worker's end: nothing shows it.
        outcome.cancelled = true;
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
    }
}

Reopened Worker::refresh()
{
    Reopened reopened;
    try {
        const store::History::Changes changes = history_.refresh();
        if (changes.any()) {
            reopened.happened = true;
            map_.reset();
            reopened.index = history_.index();
            for (const QString& path : changes.reopened)
                log(QStringLiteral("File changed, read anew: ") + path);
            for (const QString& path : changes.joined)
                log(store::joinedLogLine(path));
            for (const QString& path : changes.left)
                log(QStringLiteral("File left: ") + path);
            if (!changes.joined.isEmpty())
                reopened.overlaps = store::overlapMessage(history_.overlaps());
        }
    } catch (const store::Error& error) {
        reopened.happened = true;
        reopened.error = error.message();
        map_.reset();
    }
    return reopened;
}

void Worker::rowsRead(qint64 rows)
{
    // Another read of the job starts from 0: it counts on from the last.
    if (rows < lastRows_)
        readsBefore_ += lastRows_;
    lastRows_ = rows;
    qint64 done = readsBefore_ + rows;
    if (expected_ > 0)
        done = qMin(done, expected_);
    // A few reports a second are enough for a progress bar; the last one,
    // which reaches the row count, always goes.
    const bool last = expected_ > 0 && done >= expected_;
    if (!last && sinceProgress_.isValid() && sinceProgress_.elapsed() < 100)
        return;
    sinceProgress_.start();
    told_ = done;
    emit progress(done, expected_);
}

void Worker::rowsExpected(qint64 rows)
{
    // One total a job: the first known stays.
    if (expected_ <= 0)
        expected_ = rows;
}

bool Worker::stopRequested() const
{
    return stopping_.load(std::memory_order_relaxed) || (stale_ && stale_())
           || jobStops_ != stops_.load(std::memory_order_relaxed);
}

} // namespace app
