#pragma once

#include "geo/log.h"
#include "historymap/historymap.h"
#include "store/history.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace app {

// A file that changed on disk was opened anew before the action.
struct Reopened {
    bool happened = false;
    std::shared_ptr<const store::DayIndex> index; // the new file's, or none
    QString error; // the changed file could not be opened: nothing else was done
    QString overlaps; // of a folder whose files changed: the days files share
};

// What every job answers besides its own result.
struct JobOutcome {
    Reopened reopened;
    // What stopped the job; what it found before may be there.
    QString error;
    // Replaced by a newer request, or nothing open to ask: nothing to show.
    bool cancelled = false;
};

// How a job starts.
struct JobSteps {
    // The history is checked for changes on disk first and opened anew if
    // needed; a changed file that cannot be opened ends the job there.
    bool refresh = false;
    // The job reads what is open: with nothing open it is cancelled.
    bool needsHistory = true;
    // The progress counts every row of the history.
    bool wholeHistory = false;
    // Whether the job was replaced by a newer request: then it is cancelled
    // before it starts, and a read stops where it is.
    std::function<bool()> stale = {};
};

class Worker;

// What a job's body is given on the worker's thread: the history open
// there, its log, and the means to say how far the reading got.
class JobContext {
public:
    explicit JobContext(Worker& worker)
        : worker_(worker)
    {
    }

    store::History& history() const;
    store::Source source() const { return history().source(); }
    void log(const QString& line) const;
    geo::Log logger() const
    {
        return [this](const QString& line) { log(line); };
    }
    // The rows the reading will walk, for the progress bar; -1 when unknown.
    void expectRows(qint64 rows) const;
    // The rows of range the day index counts, or -1.
    qint64 rowsIn(store::StampRange range) const;
    // From now on, whether the job was replaced (a read stops when it was).
    void stopWhen(std::function<bool()> stale) const;
    // The queries a read of range runs, to the log before they run.
    void logQueries(store::StampRange range) const;
    // The map of everywhere the car has been: made on the first question
    // that needs it (the background walk after opening, as a rule) and kept
    // until the history changes; every history view takes it from there.
    // The walk of a file that makes it learns the days of zone for the
    // summary too. With the cache, the cells stay where it keeps them.
    std::shared_ptr<const historymap::HistoryMap> historyMap(const QTimeZone& zone) const;
    void forgetHistoryMap() const;

private:
    Worker& worker_;
};

// The one thread that reads track files for the window, with its own
// connection: opening, listing, drawing and exporting happen there while
// the window goes on painting and answering. Jobs run one after the other in
// the order given; each one's outcome comes back to the window's thread, in
// the same order, through the callback given with it.
class Worker : public QObject, private store::ReadObserver {
    Q_OBJECT
public:
    explicit Worker(QObject* parent = nullptr);
    ~Worker() override;

    // Runs body on the worker's thread after the steps, then done(outcome)
    // on this object's. Whatever body throws ends it: a stop marks the
    // outcome cancelled, an error gives its message.
    template <typename Outcome>
    void run(JobSteps steps, std::function<void(const JobContext&, Outcome&)> body,
             std::function<void(const Outcome&)> done)
    {
        post(
            [this, steps = std::move(steps), body = std::move(body)] {
                auto outcome = std::make_shared<Outcome>();
                execute(steps, *outcome, [&] { body(context_, *outcome); });
                return std::shared_ptr<const void>(outcome);
            },
            [done = std::move(done)](const std::shared_ptr<const void>& outcome) {
                done(*static_cast<const Outcome*>(outcome.get()));
            });
    }

    // Requests given and not yet answered.
    int pending() const { return pending_; }
    // Everything asked so far stops: what runs at SQLite's next look, what
    // waits before it starts. Their outcomes come back cancelled.
    void stop() { ++stops_; }
    // Jobs given that have not started yet; read by any thread.
    int waiting() const { return waiting_.load(std::memory_order_relaxed); }

signals:
    // Lines for the debug log, in the order the work writes them.
    void logLine(const QString& line);
    // Rows read of the request in progress; total is -1 when not known.
    void progress(qint64 rows, qint64 total);
    void busyChanged(bool busy);
    void idle();

private:
    friend class JobContext;

    using Result = std::shared_ptr<const void>;
    void post(std::function<Result()> job, std::function<void(const Result&)> done);
    // The steps, then body; the one place a job's failure is caught.
    void execute(const JobSteps& steps, JobOutcome& outcome, const std::function<void()>& body);
    Reopened refresh();
    void log(const QString& line) { emit logLine(line); }

    void rowsRead(qint64 rows) override;
    void rowsExpected(qint64 rows) override;
    bool stopRequested() const override;

    QThread thread_;
    QObject* runner_ = nullptr; // lives in thread_
    int pending_ = 0;
    std::atomic<bool> stopping_{false};
    // Stops asked for; a job asked before the last one is cancelled.
    std::atomic<quint64> stops_{0};
    std::atomic<int> waiting_{0};

    // Touched by the worker thread only.
    JobContext context_{*this};
    store::History history_;
    std::shared_ptr<const historymap::HistoryMap> map_;
    std::function<bool()> stale_; // whether the job in progress is replaced
    quint64 jobStops_ = 0; // the stops asked for before the job in progress
    // The job's progress never goes back: a job of several reads (the files
    // of a folder, a drawing and its chart) counts on from the reads before.
    qint64 expected_ = -1;
    qint64 readsBefore_ = 0;
    qint64 lastRows_ = 0;
    qint64 told_ = 0; // the rows the progress said last
    QElapsedTimer sinceProgress_;
};

} // namespace app
