/*
 * Takes a place from the panel, a map or the summary, has its visits looked up on the worker and
 * hands the answer back to the panel. Typed, picked and summary places meet in find(), which
 * starts the search. A picked or summary place is first written into the panel and read back as a
 * circle, so its radius is the one set there. A chosen visit goes the other way, to the map and
 * out as a signal.
 */
#include "app/visitsflow.h"

#include "app/mappanel.h"
#include "app/openhistory.h"
#include "app/visitspanel.h"
#include "app/worker.h"
#include "visits/nearby.h"
#include "trips/tripstext.h"

#include <QTabWidget>

namespace app {

namespace {

struct VisitsOutcome : JobOutcome {
    visits::RangeVisits found;
};

} // namespace

VisitsFlow::VisitsFlow(OpenHistory& history, VisitsPanel& panel, QTabWidget& tabs, MapPanel& map,
                       std::function<QTimeZone()> zone, QObject* parent)
    : QObject(parent)
    , history_(history)
    , panel_(panel)
    , tabs_(tabs)
    , map_(map)
    , zone_(std::move(zone))
{
    connect(&panel_, &VisitsPanel::findRequested, this, &VisitsFlow::find);
    connect(&panel_, &VisitsPanel::visitChosen, this, &VisitsFlow::visitChosen);
}

void VisitsFlow::find(double latitude, double longitude, double radiusM)
{
    // Comes before the job is given, since it also notes the circle in the fields, which show()
    // later keeps with the visits.
    panel_.setBusy(true);
    const visits::Circle circle{latitude, longitude, radiusM};
    // The zone is asked for here and copied into the job with the circle, so the search itself
    // neither calls zone_ nor reads the panel.
    history_.run<VisitsOutcome>(
        {.refresh = true, .wholeHistory = true},
        [circle, zone = zone_()](const JobContext& job, VisitsOutcome& outcome) {
            outcome.found = visits::visitsNear(job.source(), *job.historyMap(zone), circle, zone,
                                                   job.logger());
        },
        [this](const VisitsOutcome& outcome) {
            panel_.setBusy(false);
            if (!outcome.error.isEmpty())
                panel_.showError(outcome.error);
            else if (history_.settled(outcome))
                panel_.show(outcome.found, zone_());
        });
}

void VisitsFlow::pick(double latitude, double longitude)
{
    panel_.setPlace(latitude, longitude);
    // Empty when a coordinate is out of range: then nothing is marked or searched.
    const auto circle = panel_.circle();
    if (!circle)
        return;
    map_.markPlace(circle->latitude, circle->longitude, circle->radiusM, QString(), false);
    tabs_.setCurrentWidget(&panel_);
    map_.showSummary(true);
    find(circle->latitude, circle->longitude, circle->radiusM);
}

void VisitsFlow::showPlace(double latitude, double longitude, const QString& note)
{
    panel_.setPlace(latitude, longitude);
    const auto circle = panel_.circle();
    if (!circle)
        return;
    map_.markPlace(circle->latitude, circle->longitude, circle->radiusM, note, true);
    find(circle->latitude, circle->longitude, circle->radiusM);
}

void VisitsFlow::visitChosen(QDate day, qint64 arrival, qint64 departure)
{
    // The day with the place's circle, the map zoomed to it.
    if (const auto circle = panel_.circle())
        map_.markPlace(circle->latitude, circle->longitude, circle->radiusM,
                       trips::clockTime(arrival, zone_()) + QChar(0x2013)
                           + trips::clockTime(departure, zone_()),
                       true);
    // Sent even when the fields hold no circle: the day is then asked for without a new mark.
    emit dayChosen(day);
}

void VisitsFlow::forget()
{
    panel_.clear();
}

} // namespace app
