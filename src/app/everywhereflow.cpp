/*
 * Asks the worker for the map of the whole history and shows its grid as density tiles. The
 * heading changes at once, while the map, the figures and the cleared chart follow when the result
 * arrives, if Everywhere is still in front then. showDensity() is the last step of that path, and
 * drawings of a range enter there directly.
 */
#include "app/everywhereflow.h"

#include "app/chartflow.h"
#include "app/mappanel.h"
#include "app/openhistory.h"
#include "app/worker.h"
#include "map/densitypage.h"

namespace app {

namespace {

struct HistoryMapOutcome : JobOutcome {
    std::shared_ptr<const historymap::HistoryMap> map; // none after an error
};

} // namespace

// The credentials stay a reference, since the window loads them after it has built this flow.
EverywhereFlow::EverywhereFlow(OpenHistory& history, MapPanel& map, ChartFlow& chart,
                               const QLocale& locale, const map::Credentials& credentials,
                               std::function<QTimeZone()> zone, QObject* parent)
    : QObject(parent)
    , history_(history)
    , map_(map)
    , chart_(chart)
    , locale_(locale)
    , credentials_(credentials)
    , zone_(std::move(zone))
{
}

void EverywhereFlow::request()
{
    // Read before the next line overwrites it, so that a stopped job can put it back.
    const QString before = map_.heading();
    map_.setHeading(QStringLiteral("Everywhere"));
    history_.run<HistoryMapOutcome>(
        {.refresh = true, .wholeHistory = true},
        [zone = zone_()](const JobContext& job, HistoryMapOutcome& outcome) {
            outcome.map = job.historyMap(zone);
        },
        [this, before](const HistoryMapOutcome& outcome) {
            // Stopped: the drawing shown before stays, under its heading.
            if (outcome.cancelled && map_.everywhereShown()) {
                map_.leaveEverywhere();
                map_.setHeading(before);
                return;
            }
            // The view may have been left while the job ran; a late result must not replace what
            // is shown now.
            if (!map_.everywhereShown() || !history_.settled(outcome) || !outcome.map)
                return;
            map_.setHeading(QStringLiteral("Everywhere: %1 fixes")
                                .arg(locale_.toString(outcome.map->grid.fixes())));
            map_.setFigures(QStringLiteral(
                "Coloured by how often the car was there; right-click a place to see when"));
            // A chart of the day before would read as the history's.
            map_.setChartVisible(false, false);
            chart_.forget();
            // This pointer points at the grid but shares ownership of the whole map, which lives
            // as long as the grid is in use.
            showDensity(std::shared_ptr<const historymap::Grid>(outcome.map, &outcome.map->grid));
        });
}

void EverywhereFlow::showDensity(std::shared_ptr<const historymap::Grid> grid)
{
    // A grid without bounds leaves the map as it is. They are taken before grid is moved away
    // below.
    const auto bounds = grid->bounds();
    if (!bounds)
        return;
    map_.showDensity(std::move(grid), [&](const QString& tiles) {
        return map::densityPage(tiles, {bounds->south, bounds->west, bounds->north, bounds->east},
                                credentials_, map_.units());
    });
}

} // namespace app
