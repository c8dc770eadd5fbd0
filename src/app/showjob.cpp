#include "app/showjob.h"

#include "historymap/historymap.h"
#include "map/walk.h"
#include "nav/month.h"
#include "store/rangewalk.h"

namespace app {

void showJob(const JobContext& job, const ShowRequest& request, const ShowStale& stale,
             ShowOutcome& outcome)
{
    const bool listing = request.listGeneration != 0 && !stale.list();
    const bool drawing = request.drawGeneration != 0 && !stale.draw();
    // A file read anew lists the month on the list again.
    if (listing || (outcome.reopened.happened && request.month != 0)) {
        job.stopWhen(listing ? stale.list : stale.draw);
        // The day of a month that could not be listed is not drawn either.
        outcome.failedListing = true;
        outcome.counts =
            nav::countDaysOfMonth(job.source(), request.year, request.month, request.zone);
        outcome.failedListing = false;
        outcome.listed = true;
    }
    if (!drawing || stale.draw()) {
        outcome.cancelled = drawing;
        return;
    }
    job.stopWhen(stale.draw);
    job.expectRows(job.rowsIn(request.range));
    const geo::Log logLine = job.logger();
    const auto found = [&outcome](const map::RangeFound& count) { outcome.found = count; };
    // The bars of a long range come from the drawing's own rows when they
    // carry the stamp: one pass for a year.
    const bool barsWithDrawing =
        request.chartByDay && request.profileColumns > 0 && !request.listTrips
        && map::rowsNeeded(request.options) == store::Need::PositionSpeedAndStamp;
    if (barsWithDrawing || request.density) {
        map::RangeDrawer drawer(request.options, request.credentials, logLine, found);
        std::vector<store::FixConsumer*> consumers{&drawer};
        std::optional<chart::DayFiguresOfDrawing> days;
        if (barsWithDrawing)
            consumers.push_back(&days.emplace(request.range, request.zone));
        std::optional<historymap::CellCounter> cells;
        if (request.density)
            consumers.push_back(&cells.emplace());
        store::walkRange(job.source(), request.range, map::rowsNeeded(request.options), consumers,
                         {.log = logLine, .logQueries = true});
        outcome.drawing = drawer.take();
        if (outcome.drawing && days)
            outcome.days = days->take();
        if (outcome.drawing && cells)
            outcome.density = std::make_shared<const historymap::Grid>(cells->take());
    } else {
        outcome.drawing = map::drawRange(job.source(), request.range, request.options,
                                         request.credentials, logLine, found);
    }
    if (!outcome.drawing)
        return;
    // The chart and the trip list take the range's rows in one pass; both
    // need every fix's time.
    std::optional<chart::SpeedProfileBuilder> chart;
    std::optional<chart::DayFiguresBuilder> days;
    std::optional<trips::RangeSplitter> splitter;
    std::vector<store::TimedFixConsumer*> consumers;
    // A long range's chart is its day bars, never a speed profile: with bars
    // from the drawing nothing is left to read for it.
    if (request.profileColumns > 0 && request.chartByDay) {
        if (!outcome.days)
            consumers.push_back(&days.emplace(request.range, request.zone));
    } else if (request.profileColumns > 0) {
        consumers.push_back(&chart.emplace(
            chart::chartedRange(job.source().dayIndex(), request.range), request.profileColumns));
    }
    if (request.listTrips)
        consumers.push_back(&splitter.emplace());
    if (consumers.empty())
        return;
    // The replay rides on that pass, never one of its own.
    std::optional<replay::TrackBuilder> track;
    consumers.push_back(&track.emplace());
    try {
        store::walkRange(job.source(), request.range, consumers);
    } catch (const store::Error& error) {
        // A stamp that is no number fails the chart as the drawing's error;
        // the trips alone leave the list empty, not the map.
        if (chart || days)
            throw;
        job.log(QStringLiteral("No trips: ") + error.message());
        splitter.reset();
        track.reset();
    }
    if (chart)
        outcome.profile = chart->take();
    if (days)
        outcome.days = days->take();
    if (splitter)
        outcome.trips = splitter->take();
    if (track)
        outcome.replay = std::make_shared<const replay::Track>(track->take());
}

void chartJob(const JobContext& job, store::StampRange range, bool byDay, int columns,
              const QTimeZone& zone, ChartOutcome& outcome)
{
    if (byDay) {
        chart::DayFiguresBuilder days(range, zone);
        store::walkRange(job.source(), range, {&days});
        outcome.days = days.take();
    } else {
        outcome.profile = chart::speedProfile(job.source(), range, columns);
    }
}

} // namespace app
