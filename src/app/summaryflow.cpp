#include "app/summaryflow.h"

#include "app/dialogs.h"
#include "app/mappanel.h"
#include "app/openhistory.h"
#include "app/summarypanel.h"
#include "app/tripspanel.h"
#include "app/viewersettings.h"
#include "app/worker.h"
#include "summary/daycache.h"
#include "places/places.h"
#include "towns/towns.h"

#include <QDir>

namespace app {

namespace {

struct SummaryOutcome : JobOutcome {
    std::vector<summary::Day> days;
};

struct PlacesOutcome : JobOutcome {
    std::vector<places::Place> places;
};

} // namespace

SummaryFlow::SummaryFlow(OpenHistory& history, SummaryPanel& panel, TripsPanel& trips,
                         MapPanel& map, std::function<QTimeZone()> zone, QObject* parent)
    : QObject(parent)
    , history_(history)
    , panel_(panel)
    , trips_(trips)
    , map_(map)
    , zone_(std::move(zone))
{
    // The places table's period as the user left it.
    panel_.setPlacesPeriod(history_.settings().placesPeriod());
    connect(&panel_, &SummaryPanel::placesPeriodChosen, this, [this](const QString& name) {
        history_.settings().setPlacesPeriod(name);
    });
    // And the colours of the calendar of days.
    panel_.setHeatColouring(history_.settings().heatColouring());
    connect(&panel_, &SummaryPanel::heatColouringChosen, this, [this](const QString& name) {
        history_.settings().setHeatColouring(name);
    });
    connect(&map_, &MapPanel::summaryToggled, this, [this](bool shown) {
        if (shown && !panel_.hasDays())
            request();
    });
}

void SummaryFlow::request()
{
    panel_.setWaiting(QStringLiteral("Reading every day of the history\u2026"));
    // The figures of each day come from the cache where it keeps them.
    history_.run<SummaryOutcome>(
        {.refresh = true, .wholeHistory = true},
        [zone = zone_()](const JobContext& job, SummaryOutcome& outcome) {
            // The walk that learns the history keeps the days of each file
            // it reads: after it, the days come from the cache.
            job.historyMap(zone);
            outcome.days = summary::cachedDaysOf(job.source(), zone, job.logger());
        },
        [this](const SummaryOutcome& outcome) {
            // Stopped: back to the map, as before the summary was asked for.
            if (outcome.cancelled) {
                panel_.clear();
                map_.showSummary(false);
                return;
            }
            if (!outcome.error.isEmpty())
                panel_.setWaiting(outcome.error);
            if (!history_.settled(outcome))
                return;
            panel_.setDays(outcome.days);
            requestPlaces();
        });
}

// A walk of everything, so the summary's days do not wait for it.
void SummaryFlow::requestPlaces(bool background)
{
    const QTimeZone zone = zone_();
    const quint64 asked = placesAsked_;
    Worker* worker = history_.worker();
    // Whether the walk gave way to a job asked for after it.
    auto yielded = std::make_shared<std::atomic<bool>>(false);
    JobSteps steps{.wholeHistory = true};
    if (background) {
        steps.stale = [worker, yielded] {
            const bool other = worker->waiting() > 0;
            if (other)
                *yielded = true;
            return other;
        };
    }
    history_.run<PlacesOutcome>(
        std::move(steps),
        [zone](const JobContext& job, PlacesOutcome& outcome) {
            outcome.places = places::placesOf(*job.historyMap(zone), zone);
            // The towns that name the places and the trips' ends, read here
            // rather than on the window's thread when the names are shown.
            towns::Towns::shipped();
        },
        [this, zone, asked, background, yielded](const PlacesOutcome& outcome) {
            if (asked != placesAsked_)
                return;
            if (outcome.cancelled && *yielded) {
                requestPlaces(background);
                return;
            }
            // The days said what is wrong with the history.
            if (!history_.settled(outcome, false))
                return;
            // Named once they land: a name given while they were gathered holds.
            places_ = outcome.places;
            placesZone_ = zone;
            showPlaces();
        });
}

void SummaryFlow::showPlaces()
{
    places::namePlaces(places_, places::PlaceNames());
    panel_.setPlaces(places_, placesZone_);
    trips_.setPlaces(places_);
}

void SummaryFlow::name(const TForm1Dialogs& dialogs, QWidget* parent, double latitude,
                       double longitude, const QString& current)
{
    places::PlaceNames names;
    // A point that is no place gathered may still lie where a name was given.
    const QString shown = current.isEmpty() ? names.nameAt(latitude, longitude) : current;
    const std::optional<QString> name = dialogs.askText(
        parent,
        QStringLiteral("The name of the place at %1, %2 (none to forget its name):")
            .arg(latitude, 0, 'f', 5)
            .arg(longitude, 0, 'f', 5),
        shown);
    if (!name)
        return;
    if (!names.setName(latitude, longitude, *name)) {
        dialogs.showMessage(parent, QMessageBox::Warning,
                            QStringLiteral("Cannot write the place names to \"%1\".")
                                .arg(QDir::toNativeSeparators(places::PlaceNames::userFileName())));
        return;
    }
    // The places as they were gathered, named anew: the history is not
    // walked again, and a name given away from them shows wherever a place
    // lies within its reach.
    if (!places_.empty())
        showPlaces();
}

void SummaryFlow::forget()
{
    ++placesAsked_;
    places_.clear();
    panel_.clear();
    trips_.setPlaces({});
    if (map_.summaryShown())
        request();
    else if (history_.index())
        requestPlaces(true);
}

} // namespace app
