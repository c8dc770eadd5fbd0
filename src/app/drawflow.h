#pragma once

#include "map/credentials.h"
#include "store/stamp.h"

#include <QObject>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace replay {
struct Track;
}

namespace app {

class CalendarPanel;
class ChartFlow;
class EverywhereFlow;
class MapPanel;
class OpenHistory;
class OptionsPanel;
class ShowRequests;
class TripsPanel;
struct ShowOutcome;
struct ShowRequest;

// The month on the calendar's list and the day, range or trip on the map:
// asked of the worker in one request, and shown once it is read, the newest
// request's only.
class DrawFlow : public QObject {
    Q_OBJECT
public:
    struct Panels {
        CalendarPanel& calendar;
        OptionsPanel& options;
        TripsPanel& trips;
        MapPanel& map;
    };
    DrawFlow(OpenHistory& history, Panels panels, ChartFlow& chart, EverywhereFlow& everywhere,
             const map::Credentials& credentials, std::function<QTimeZone()> zone,
             QObject* parent);
    ~DrawFlow() override;

    // The number of a new month listing.
    quint64 newListing();
    // The trip list: the drawn day's trips replace it, a range clears it, a
    // trip of it drawn alone keeps it.
    enum class TripList { Split, Clear, Keep };
    struct Drawing {
        store::StampRange range;
        TripList trips = TripList::Clear;
        bool byDay = false; // its chart is a bar per day
        // Above the figures: it changes with them and the map, once drawn.
        QString heading = {};
        // The map comes in front of the summary and Everywhere: what is
        // asked for is seen. A drawing made again of what is shown (another
        // zone, F5) leaves the front as it is.
        bool front = true;
    };
    // Lists the calendar's month (listGeneration, or 0) and draws.
    void request(quint64 listGeneration, const Drawing& drawing);

signals:
    // What the range drawn holds: rows, and whether there is a track.
    void found(qint64 rows, bool track);
    // The history was read anew from disk before the drawing.
    void historyChanged();
    // A drawing landed, with its track to play again (none: nothing to play).
    void replayDrawn(std::shared_ptr<const replay::Track> track);

private:
    void shown(const ShowRequest& request, const ShowOutcome& outcome);

    OpenHistory& history_;
    Panels panels_;
    ChartFlow& chart_;
    EverywhereFlow& everywhere_;
    const map::Credentials& credentials_;
    std::function<QTimeZone()> zone_;
    std::unique_ptr<ShowRequests> requests_;
};

} // namespace app
