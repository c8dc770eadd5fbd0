/*
 * Keeps the chart below the map in step with the range drawn there. A finished drawing passes
 * through drawn(), which remembers the range and hands over what was worked out with it. show()
 * reads that remembered range on the worker when the chart appears, and the result fills whichever
 * chart suits it.
 */
#include "app/chartflow.h"

#include "app/daybarschart.h"
#include "app/mappanel.h"
#include "app/showjob.h"
#include "app/speedchart.h"

namespace app {

ChartFlow::ChartFlow(Worker& worker, MapPanel& map, std::function<QTimeZone()> zone,
                     QObject* parent)
    : QObject(parent)
    , worker_(worker)
    , map_(map)
    , zone_(std::move(zone))
{
}

void ChartFlow::drawn(store::StampRange range, bool byDay, const chart::SpeedProfile* profile,
                      const std::vector<chart::DayFigures>* days)
{
    drawnRange_ = range;
    drawnByDay_ = byDay;
    if (profile)
        map_.chart()->setProfile(*profile);
    // A null pointer leaves that chart's old content in place.
    if (days)
        map_.dayBars()->setDays(*days);
}

void ChartFlow::show(bool visible)
{
    if (!map_.setChartVisible(visible, drawnByDay_) || !drawnRange_)
        return;
    // The job and its callback get copies, as drawnRange_ may change or be reset before they run.
    const store::StampRange range = *drawnRange_;
    const bool byDay = drawnByDay_;
    worker_.run<ChartOutcome>(
        {},
        [range, byDay, zone = zone_()](const JobContext& job, ChartOutcome& outcome) {
            chartJob(job, range, byDay, SpeedChart::profileColumns, zone, outcome);
        },
        [this, range, byDay](const ChartOutcome& outcome) {
            // Only for the range still on the map; the drawing of the range
            // said what is wrong with it.
            if (drawnRange_ != range || outcome.cancelled)
                return;
            // The chart may have been hidden again meanwhile; a result without figures empties it.
            if (byDay && !map_.dayBars()->isHidden())
                map_.dayBars()->setDays(outcome.days.value_or(std::vector<chart::DayFigures>{}));
            if (!byDay && !map_.chart()->isHidden())
                map_.chart()->setProfile(outcome.profile.value_or(chart::SpeedProfile{}));
        });
}

} // namespace app
