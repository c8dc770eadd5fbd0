#include "app/worker.h"

#include "export/gpx.h"
#include "historymap/historymap.h"
#include "io/savefile.h"
#include "map/range.h"
#include "store/dayindex.h"
#include "summary/daycache.h"
#include "trips/tripstext.h"

#include <QMetaObject>

#include <malloc.h>

namespace app {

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

template <typename Outcome>
void Worker::post(std::function<Outcome()> job, std::function<void(const Outcome&)> done)
{
    if (++pending_ == 1)
        emit busyChanged(true);
    QMetaObject::invokeMethod(
        runner_,
        [this, job = std::move(job), done = std::move(done)] {
            sinceProgress_.invalidate();
            expected_ = -1;
            stale_ = {};
            const Outcome outcome = job();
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

void Worker::supersede(quint64 listGeneration, quint64 drawGeneration)
{
    latestList_ = listGeneration;
    latestDraw_ = drawGeneration;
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

qint64 Worker::expectedRows(store::StampRange range) const
{
    const store::DayIndex* index = history_.index().get();
    return index && index->answers(range) ? index->count(range) : -1;
}

void Worker::open(const QString& path, QDate today, const QTimeZone& zone,
                  std::function<void(const OpenOutcome&)> done)
{
    post<OpenOutcome>(
        [this, path, today, zone] {
            OpenOutcome outcome;
            outcome.path = path;
            try {
                map_.reset();
                history_.open(path);
                outcome.total = history_.total();
                outcome.index = history_.index();
                outcome.opening = nav::openingDays(history_.source(), today, zone);
                if (history_.isFolder()) {
                    outcome.folder = true;
                    outcome.files = history_.filePaths();
                    outcome.passedOver = store::passedOverMessage(path, history_.passedOver());
                    outcome.overlaps = store::overlapMessage(history_.overlaps());
                }
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            } catch (const store::Interrupted& stop) {
                // Only the worker's end stops this job, and nothing shows
                // its outcome then.
                outcome.error = QString::fromUtf8(stop.what());
            }
            return outcome;
        },
        std::move(done));
}

void Worker::show(const ShowRequest& request, std::function<void(const ShowOutcome&)> done)
{
    post<ShowOutcome>(
        [this, request] {
            ShowOutcome outcome;
            outcome.request = request;
            const auto listStale = [this, g = request.listGeneration] {
                return g != latestList_.load();
            };
            const auto drawStale = [this, g = request.drawGeneration] {
                return g != latestDraw_.load();
            };
            const bool listing = request.listGeneration != 0 && !listStale();
            const bool drawing = request.drawGeneration != 0 && !drawStale();
            if ((!listing && !drawing) || !history_.isOpen()) {
                outcome.cancelled = true;
                return outcome;
            }
            try {
                stale_ = [=] { return (!listing || listStale()) && (!drawing || drawStale()); };
                outcome.reopened = refresh();
                if (!outcome.reopened.error.isEmpty())
                    return outcome;
                // A file read anew lists the month on the list again.
                if (listing || (outcome.reopened.happened && request.month != 0)) {
                    stale_ = listing ? std::function<bool()>(listStale) : drawStale;
                    try {
                        outcome.counts = nav::countDaysOfMonth(history_.source(), request.year,
                                                               request.month, request.zone);
                        outcome.listed = true;
                    } catch (const std::exception& error) {
                        // The day of a month that could not be listed is not
                        // drawn either.
                        outcome.listError = QString::fromUtf8(error.what());
                        return outcome;
                    }
                }
                if (!drawing || drawStale()) {
                    outcome.cancelled = drawing;
                    return outcome;
                }
                stale_ = drawStale;
                expected_ = expectedRows(request.range);
                try {
                    const geo::Log logLine = [this](const QString& line) { log(line); };
                    const auto found = [&outcome](const map::RangeFound& count) {
                        outcome.found = count;
                    };
                    // The bars of a long range come from the drawing's own
                    // rows when they carry the stamp: one pass for a year.
                    const bool barsWithDrawing = request.chartByDay && request.profileColumns > 0
                                                 && !request.listTrips
                                                 && map::rowsNeeded(request.options)
                                                        == store::Need::PositionSpeedAndStamp;
                    if (barsWithDrawing || request.density) {
                        map::RangeDrawer drawer(request.options, request.credentials, logLine,
                                                found);
                        std::vector<store::FixConsumer*> consumers{&drawer};
                        std::optional<map::DayFiguresOfDrawing> days;
                        if (barsWithDrawing)
                            consumers.push_back(&days.emplace(request.range, request.zone));
                        std::optional<historymap::CellCounter> cells;
                        if (request.density)
                            consumers.push_back(&cells.emplace());
                        store::walkRange(history_.source(), request.range,
                                         map::rowsNeeded(request.options), consumers,
                                         {.log = logLine, .logQueries = true});
                        outcome.drawing = drawer.take();
                        if (outcome.drawing && days)
                            outcome.days = days->take();
                        if (outcome.drawing && cells)
                            outcome.density = std::make_shared<const historymap::Grid>(cells->take());
                    } else {
                        outcome.drawing =
                            map::drawRange(history_.source(), request.range, request.options,
                                           request.credentials, logLine, found);
                    }
                    // The chart and the trip list take the range's rows in
                    // one pass; both need every fix's time.
                    std::optional<map::SpeedProfileBuilder> chart;
                    std::optional<map::DayFiguresBuilder> days;
                    std::optional<trips::RangeSplitter> splitter;
                    std::vector<store::TimedFixConsumer*> consumers;
                    // A long range's chart is its day bars, never a speed
                    // profile: with bars from the drawing nothing is left to
                    // read for it.
                    if (outcome.drawing && request.profileColumns > 0 && request.chartByDay) {
                        if (!outcome.days)
                            consumers.push_back(&days.emplace(request.range, request.zone));
                    } else if (outcome.drawing && request.profileColumns > 0)
                        consumers.push_back(&chart.emplace(
                            map::chartedRange(history_.source().dayIndex(), request.range),
                            request.profileColumns));
                    if (outcome.drawing && request.listTrips)
                        consumers.push_back(&splitter.emplace());
                    if (!consumers.empty()) {
                        try {
                            store::walkRange(history_.source(), request.range, consumers);
                        } catch (const store::Error& error) {
                            // A stamp that is no number fails the chart as the
                            // drawing's error; the trips alone leave the list
                            // empty, not the map.
                            if (chart || days)
                                throw;
                            log(QStringLiteral("No trips: ") + error.message());
                            splitter.reset();
                        }
                        if (chart)
                            outcome.profile = chart->take();
                        if (days)
                            outcome.days = days->take();
                        if (splitter)
                            outcome.trips = splitter->take();
                    }
                } catch (const std::exception& error) {
                    outcome.drawError = QString::fromUtf8(error.what());
                }
            } catch (const store::Interrupted&) {
                outcome.cancelled = true;
                outcome.found.reset();
                outcome.drawing.reset();
            }
            return outcome;
        },
        std::move(done));
}

void Worker::exportTrack(store::StampRange range, const QString& target, Format format,
                         std::function<void(const ExportOutcome&)> done, const QTimeZone& zone)
{
    post<ExportOutcome>(
        [this, range, target, format, zone] {
            ExportOutcome outcome;
            try {
                outcome.reopened = refresh();
                if (!outcome.reopened.error.isEmpty())
                    return outcome;
                expected_ = expectedRows(range);
                if (format == Format::TripsCsv && !target.isEmpty()) {
                    log(QStringLiteral("export trips to CSV"));
                    const trips::RangeTrips found = trips::splitRange(
                        history_.source(), range, [this](const QString& line) { log(line); });
                    outcome.document.rows = found.positions;
                    outcome.document.glitches = found.glitches;
                    if (found.positions > 0) {
                        io::saveFile(target, trips::csvDocument(found.trips, zone));
                        outcome.saved = true;
                    }
                    return outcome;
                }
                if (format == Format::Gpx && !target.isEmpty()) {
                    log(QStringLiteral("export to GPX"));
                    logQueries(range);
                    // Written while the rows are read; the file is replaced
                    // only once whole.
                    io::AtomicSave file(target);
                    outcome.document.rows = gpx::writeDocument(
                        history_.source(), range,
                        [&](const char* data, qsizetype size) { file.write(data, size); },
                        [this](const QString& line) { log(line); });
                    if (outcome.document.rows > 0) {
                        file.commit();
                        outcome.saved = true;
                    }
                    return outcome;
                }
                logQueries(range);
                outcome.document = kml::buildDocument(history_.source(), range,
                                                      [this](const QString& line) { log(line); });
                if (!target.isEmpty() && outcome.document.rows > 0) {
                    io::saveFile(target, outcome.document.bytes);
                    outcome.saved = true;
                    outcome.document.bytes.clear();
                }
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            } catch (const store::Interrupted& stop) {
                // Only the worker's end stops this job, and nothing shows
                // its outcome then.
                outcome.error = QString::fromUtf8(stop.what());
            }
            return outcome;
        },
        std::move(done));
}

void Worker::save(const QByteArray& bytes, const QString& target,
                  std::function<void(const ExportOutcome&)> done)
{
    post<ExportOutcome>(
        [bytes, target] {
            ExportOutcome outcome;
            try {
                io::saveFile(target, bytes);
                outcome.saved = true;
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            }
            return outcome;
        },
        std::move(done));
}

void Worker::speedProfile(store::StampRange range, int columns,
                          std::function<void(const map::SpeedProfile&)> done)
{
    post<map::SpeedProfile>(
        [this, range, columns] {
            try {
                return map::speedProfile(history_.source(), range, columns);
            } catch (const std::exception&) {
                // The drawing of the range said what is wrong with it.
                return map::SpeedProfile{};
            } catch (const store::Interrupted&) {
                // The worker's end: nothing shows it.
                return map::SpeedProfile{};
            }
        },
        std::move(done));
}

void Worker::summary(const QTimeZone& zone, std::function<void(const SummaryOutcome&)> done)
{
    post<SummaryOutcome>(
        [this, zone] {
            SummaryOutcome outcome;
            try {
                outcome.reopened = refresh();
                if (!outcome.reopened.error.isEmpty() || !history_.isOpen())
                    return outcome;
                expected_ = history_.total();
                outcome.days = summary::cachedDaysOf(history_.source(), zone,
                                                     [this](const QString& line) { log(line); });
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            } catch (const store::Interrupted&) {
                // The worker's end: nothing shows it.
            }
            return outcome;
        },
        std::move(done));
}

void Worker::places(const QTimeZone& zone, std::function<void(const PlacesOutcome&)> done)
{
    post<PlacesOutcome>(
        [this, zone] {
            PlacesOutcome outcome;
            try {
                if (!history_.isOpen())
                    return outcome;
                expected_ = history_.total();
                outcome.places = trips::gatherPlaces(history_.source(), zone,
                                                     [this](const QString& line) { log(line); });
                trips::namePlaces(outcome.places, trips::PlaceNames());
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            } catch (const store::Interrupted&) {
                // The worker's end: nothing shows it.
            }
            return outcome;
        },
        std::move(done));
}

void Worker::visits(const visits::Circle& circle, const QTimeZone& zone,
                    std::function<void(const VisitsOutcome&)> done)
{
    post<VisitsOutcome>(
        [this, circle, zone] {
            VisitsOutcome outcome;
            try {
                outcome.reopened = refresh();
                if (!outcome.reopened.error.isEmpty() || !history_.isOpen())
                    return outcome;
                expected_ = history_.total();
                const geo::Log logLine = [this](const QString& line) { log(line); };
                outcome.found = historymap::visitsNear(history_.source(), *historyMap(logLine),
                                                       circle, zone, logLine);
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            } catch (const store::Interrupted&) {
                // The worker's end: nothing shows it.
            }
            return outcome;
        },
        std::move(done));
}

std::shared_ptr<const historymap::HistoryMap> Worker::historyMap(const geo::Log& log)
{
    if (!map_) {
        map_ = std::make_shared<const historymap::HistoryMap>(
            historymap::historyMapOf(history_.source(), log));
        // Making the map took several times what it keeps: the heap gives
        // the rest back now rather than holding it for the next job.
        ::malloc_trim(0);
    }
    return map_;
}

void Worker::historyMap(std::function<void(const HistoryMapOutcome&)> done)
{
    post<HistoryMapOutcome>(
        [this] {
            HistoryMapOutcome outcome;
            try {
                outcome.reopened = refresh();
                if (!outcome.reopened.error.isEmpty() || !history_.isOpen())
                    return outcome;
                expected_ = history_.total();
                outcome.map = historyMap([this](const QString& line) { log(line); });
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            } catch (const store::Interrupted&) {
                // The worker's end: nothing shows it.
            }
            return outcome;
        },
        std::move(done));
}

void Worker::dayFigures(store::StampRange range, const QTimeZone& zone,
                        std::function<void(const std::vector<map::DayFigures>&)> done)
{
    post<std::vector<map::DayFigures>>(
        [this, range, zone] {
            try {
                map::DayFiguresBuilder days(range, zone);
                store::walkRange(history_.source(), range, {&days});
                return days.take();
            } catch (const std::exception&) {
                // The drawing of the range said what is wrong with it.
                return std::vector<map::DayFigures>{};
            } catch (const store::Interrupted&) {
                return std::vector<map::DayFigures>{};
            }
        },
        std::move(done));
}

void Worker::logQueries(store::StampRange range)
{
    for (const QString& query : history_.source().rowsQueries(range))
        log(query);
}

void Worker::rowsRead(qint64 rows)
{
    // A few reports a second are enough for a progress bar; the last one,
    // which reaches the row count, always goes.
    const bool last = expected_ > 0 && rows >= expected_;
    if (!last && sinceProgress_.isValid() && sinceProgress_.elapsed() < 100)
        return;
    sinceProgress_.start();
    emit progress(rows, expected_);
}

void Worker::rowsExpected(qint64 rows)
{
    expected_ = rows;
}

bool Worker::stopRequested() const
{
    return stopping_.load(std::memory_order_relaxed) || (stale_ && stale_());
}

} // namespace app
