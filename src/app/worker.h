#pragma once

#include "export/exportfile.h"
#include "export/kml.h"
#include "map/dayfigures.h"
#include "map/range.h"
#include "map/speedprofile.h"
#include "nav/month.h"
#include "historymap/historymap.h"
#include "summary/summary.h"
#include "visits/visits.h"
#include "trips/places.h"
#include "trips/trips.h"
#include "store/history.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace app {

// A file that changed on disk was opened anew before the action.
struct Reopened {
    bool happened = false;
    std::shared_ptr<const store::DayIndex> index; // the new file's, or none
    QString error; // the changed file could not be opened: nothing else was done
    QString overlaps; // of a folder whose files changed: the days files share
};

struct OpenOutcome {
    QString path;
    QString error; // the file was not opened; the one before stays open
    qint64 total = 0;
    std::shared_ptr<const store::DayIndex> index;
    nav::OpeningDays opening;
    // Of a folder: the track files read, what was left out and why, and
    // the days files share.
    bool folder = false;
    QStringList files;
    QString passedOver;
    QString overlaps;
};

// One action of the calendar or the "Advanced" tab: a month to list, a range
// to draw, or both. A generation of 0 asks for nothing of that kind; one
// that a newer request has replaced is skipped, or stopped where it is.
struct ShowRequest {
    quint64 listGeneration = 0;
    quint64 drawGeneration = 0;
    int year = 0; // the month on the list (listed again when the file changed)
    int month = 0;
    QTimeZone zone = QTimeZone::utc(); // whose days the month lists
    store::StampRange range;
    map::DrawOptions options;
    map::Credentials credentials;
    int profileColumns = 0; // the speed chart's, worked out with the drawing; 0: none
    bool chartByDay = false; // the day bars instead of the speed chart
    bool listTrips = false; // the range's trips, split with the drawing
    bool density = false; // the cells of the range's fixes counted with the drawing
};

struct ShowOutcome {
    ShowRequest request;
    Reopened reopened;
    bool listed = false;
    std::vector<qint64> counts;
    QString listError; // the month could not be listed, nor the range drawn
    bool cancelled = false; // replaced by a newer request: nothing to show
    std::optional<map::RangeFound> found; // what the range holds, once all was read
    std::optional<map::Drawing> drawing;
    std::optional<map::SpeedProfile> profile;
    std::optional<std::vector<map::DayFigures>> days;
    std::optional<trips::RangeTrips> trips;
    std::shared_ptr<const historymap::Grid> density; // when asked for
    QString drawError;
};

struct ExportOutcome {
    Reopened reopened;
    kml::Document document; // bytes only when it is not written here
    QString error;
    bool saved = false;
};

// The one thread that reads track files for the window, with its own
// connection: opening, listing, drawing and exporting happen there while
// the window goes on painting and answering. Requests run one after the
// other in the order given; each one's outcome comes back to the window's
// thread, in the same order, through the callback given with it. Before
// each request the file is checked for changes and opened anew if needed.
class Worker : public QObject, private store::ReadObserver {
    Q_OBJECT
public:
    explicit Worker(QObject* parent = nullptr);
    ~Worker() override;

    // today and the days of the file in zone.
    void open(const QString& path, QDate today, const QTimeZone& zone,
              std::function<void(const OpenOutcome&)> done);
    void show(const ShowRequest& request, std::function<void(const ShowOutcome&)> done);
    // Reads the range and writes it to target, as GPX, KML or the trips'
    // mileage log (clock times in zone); with no target, reads the KML
    // document only.
    using Format = exports::Format;
    void exportTrack(store::StampRange range, const QString& target, Format format,
                     std::function<void(const ExportOutcome&)> done,
                     const QTimeZone& zone = QTimeZone::utc());
    // Writes a document built before.
    void save(const QByteArray& bytes, const QString& target,
              std::function<void(const ExportOutcome&)> done);
    // The speed chart's profile of a range drawn before.
    void speedProfile(store::StampRange range, int columns,
                      std::function<void(const map::SpeedProfile&)> done);
    // Every day of what is open, in the days of zone, for the summary; an
    // error leaves it empty with the message.
    // The figures of each day come from the cache where it keeps them.
    struct SummaryOutcome {
        Reopened reopened;
        std::vector<summary::Day> days;
        QString error;
    };
    void summary(const QTimeZone& zone, std::function<void(const SummaryOutcome&)> done);
    // The places of what is open, named, clock times in zone: a walk of
    // everything, so the summary's days do not wait for it.
    struct PlacesOutcome {
        std::vector<trips::Place> places;
        QString error;
    };
    void places(const QTimeZone& zone, std::function<void(const PlacesOutcome&)> done);
    // Every visit to circle in what is open, dates and times in zone.
    struct VisitsOutcome {
        Reopened reopened;
        visits::RangeVisits found;
        QString error;
    };
    // The map of everywhere the car has been, kept for the visits too until
    // the history changes: from the cache, or made by a walk of each file.
    struct HistoryMapOutcome {
        Reopened reopened;
        std::shared_ptr<const historymap::HistoryMap> map; // none after an error
        QString error;
    };
    void historyMap(std::function<void(const HistoryMapOutcome&)> done);
    void visits(const visits::Circle& circle, const QTimeZone& zone,
                std::function<void(const VisitsOutcome&)> done);
    // The day bars of a range drawn before, in the days of zone.
    void dayFigures(store::StampRange range, const QTimeZone& zone,
                    std::function<void(const std::vector<map::DayFigures>&)> done);

    // Requests of older generations stop at once: a newer list or drawing
    // replaced them. Called by the window's thread.
    void supersede(quint64 listGeneration, quint64 drawGeneration);

    // Requests given and not yet answered.
    int pending() const { return pending_; }

signals:
    // Lines for the debug log, in the order the work writes them.
    void logLine(const QString& line);
    // Rows read of the request in progress; total is -1 when not known.
    void progress(qint64 rows, qint64 total);
    void busyChanged(bool busy);
    void idle();

private:
    // Runs job on the worker thread, then done(outcome) on this object's.
    template <typename Outcome>
    void post(std::function<Outcome()> job, std::function<void(const Outcome&)> done);
    Reopened refresh();
    qint64 expectedRows(store::StampRange range) const;
    void log(const QString& line) { emit logLine(line); }
    // The queries a read of range runs, before it runs them.
    void logQueries(store::StampRange range);

    void rowsRead(qint64 rows) override;
    void rowsExpected(qint64 rows) override;
    bool stopRequested() const override;

    QThread thread_;
    QObject* runner_ = nullptr; // lives in thread_
    int pending_ = 0;

    std::atomic<quint64> latestList_{0};
    std::atomic<quint64> latestDraw_{0};
    std::atomic<bool> stopping_{false};

    // Touched by the worker thread only.
    store::History history_;
    // Made on the first question that needs it; dropped when the history
    // changes.
    std::shared_ptr<const historymap::HistoryMap> historyMap(const geo::Log& log);
    std::shared_ptr<const historymap::HistoryMap> map_;
    std::function<bool()> stale_; // whether the request in progress is replaced
    qint64 expected_ = -1;
    QElapsedTimer sinceProgress_;
};

} // namespace app
