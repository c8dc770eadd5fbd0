#include "app/drawflow.h"

#include "app/calendarpanel.h"
#include "app/chartflow.h"
#include "app/everywhereflow.h"
#include "app/handlerrunner.h"
#include "app/mappanel.h"
#include "app/openhistory.h"
#include "app/optionspanel.h"
#include "app/showrequests.h"
#include "app/speedchart.h"
#include "app/tripspanel.h"

namespace app {

namespace {

// What the drives of a drawing came to, where they are known: the trips of
// a day, or those of the day bars of a longer range.
void noteDriven(MapPanel& map, const ShowRequest& request, const ShowOutcome& outcome)
{
    double driven = 0;
    int trips = 0;
    if (outcome.trips) {
        for (const trips::Trip& trip : outcome.trips->trips)
            driven += trip.figures.distance();
        trips = int(outcome.trips->trips.size());
    } else if (request.chartByDay && outcome.days) {
        for (const chart::DayFigures& day : *outcome.days) {
            driven += day.drivenM;
            trips += day.trips;
        }
    } else {
        return;
    }
    map.noteDriven(driven, trips, outcome.drawing->stats.totalDistance);
}

} // namespace

DrawFlow::DrawFlow(OpenHistory& history, Panels panels, ChartFlow& chart,
                   EverywhereFlow& everywhere, const map::Credentials& credentials,
                   std::function<QTimeZone()> zone, QObject* parent)
    : QObject(parent)
    , history_(history)
    , panels_(panels)
    , chart_(chart)
    , everywhere_(everywhere)
    , credentials_(credentials)
    , zone_(std::move(zone))
    , requests_(std::make_unique<ShowRequests>(*history.worker()))
{
    panels_.map.setDrawingPending([this] { return requests_->drawingPending(); });
}

DrawFlow::~DrawFlow() = default;

quint64 DrawFlow::newListing()
{
    return requests_->newListing();
}

void DrawFlow::request(quint64 listGeneration, const Drawing& drawing)
{
    const store::StampRange range = drawing.range;
    const TripList trips = drawing.trips;
    const bool byDay = drawing.byDay;
    const OptionsPanel& options = panels_.options;
    ShowRequest request;
    request.listGeneration = listGeneration;
    request.year = panels_.calendar.listedYear();
    request.month = qMax(panels_.calendar.listedMonth(), 0);
    request.zone = zone_();
    request.range = range;
    request.options = options.drawOptions();
    request.credentials = credentials_;
    // A hidden chart is not worked out.
    request.profileColumns = options.speedChart() ? SpeedChart::profileColumns : 0;
    request.chartByDay = byDay;
    request.listTrips = trips == TripList::Split;
    request.density = byDay && options.rangeDensity();
    request.heading = drawing.heading;
    if (drawing.front)
        panels_.map.showMap();
    // Another day or range: the trips of a day replace the list once drawn;
    // a range has none listed.
    if (trips != TripList::Keep)
        panels_.trips.clear();
    requests_->send(request, [this](const ShowRequest& sent, const ShowOutcome& outcome) {
        history_.handlers().run([&] {
            history_.reopened(outcome.reopened);
            shown(sent, outcome);
        });
    });
}

void DrawFlow::shown(const ShowRequest& request, const ShowOutcome& outcome)
{
    if (outcome.reopened.happened && outcome.reopened.error.isEmpty())
        emit historyChanged();
    const bool current = requests_->landed(request);
    // A listing lands when its month is still the one on the list.
    CalendarPanel& calendar = panels_.calendar;
    if (calendar.isListed(request.year, request.month)) {
        if (outcome.listed) {
            calendar.showMonth(outcome.counts);
        } else if (const QString error = outcome.listError(); !error.isEmpty()) {
            calendar.showMonthFailed();
            history_.handlers().report(error);
        }
    }
    if (current && outcome.cancelled) {
        // Stopped: the window stays as it was before the click, and a month
        // whose listing stopped is listed by the next click on it.
        panels_.map.drawingStopped();
        if (request.listGeneration != 0 && !outcome.listed
            && calendar.isListed(request.year, request.month))
            calendar.showMonthFailed();
    }
    if (!current || outcome.cancelled)
        return;
    MapPanel& map = panels_.map;
    map.setHeading(request.heading);
    map.drawingLanded();
    chart_.forget();
    emit replayDrawn(outcome.drawing ? outcome.replay : nullptr);
    // The row count reaches the controls before a bad row's message.
    if (outcome.found)
        emit found(outcome.found->rows, map.showFound(*outcome.found));
    if (const QString error = outcome.drawError(); !error.isEmpty())
        history_.handlers().report(error);
    if (!outcome.drawing)
        return;
    map.leaveEverywhere();
    map.showDrawing(*outcome.drawing, !outcome.density);
    noteDriven(map, request, outcome);
    if (outcome.density)
        everywhere_.showDensity(outcome.density);
    chart_.drawn(request.range, request.chartByDay, outcome.profile ? &*outcome.profile : nullptr,
                 outcome.days ? &*outcome.days : nullptr);
    if (outcome.trips)
        panels_.trips.show(*outcome.trips, zone_());
    chart_.show(panels_.options.speedChart());
}

} // namespace app
