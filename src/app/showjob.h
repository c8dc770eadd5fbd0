#pragma once

#include "app/worker.h"
#include "historymap/grid.h"
#include "map/credentials.h"
#include "chart/dayfigures.h"
#include "map/range.h"
#include "chart/speedprofile.h"
#include "replay/track.h"
#include "trips/trips.h"

#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace app {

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
    QString heading; // above the figures, shown with them once drawn
};

struct ShowOutcome : JobOutcome {
    bool listed = false;
    std::vector<qint64> counts;
    // The error came while listing: the month could not be listed, nor the
    // range drawn. Otherwise it came while drawing.
    bool failedListing = false;
    QString listError() const { return failedListing ? error : QString(); }
    QString drawError() const { return failedListing ? QString() : error; }
    std::optional<map::RangeFound> found; // what the range holds, once all was read
    std::optional<map::Drawing> drawing;
    std::optional<chart::SpeedProfile> profile;
    std::optional<std::vector<chart::DayFigures>> days;
    std::optional<trips::RangeTrips> trips;
    std::shared_ptr<const historymap::Grid> density; // when asked for
    // The track to play again, from the pass that read the chart or the
    // trips; none when the drawing needed no such pass.
    std::shared_ptr<const replay::Track> replay;
};

// Whether a newer request replaced the listing or the drawing of one.
struct ShowStale {
    std::function<bool()> list;
    std::function<bool()> draw;
};

// Lists the month and draws the range that request asks for, as far as
// newer requests let it.
void showJob(const JobContext& job, const ShowRequest& request, const ShowStale& stale,
             ShowOutcome& outcome);

// The speed chart, or the day bars, of a range drawn before.
struct ChartOutcome : JobOutcome {
    std::optional<chart::SpeedProfile> profile;
    std::optional<std::vector<chart::DayFigures>> days;
};
void chartJob(const JobContext& job, store::StampRange range, bool byDay, int columns,
              const QTimeZone& zone, ChartOutcome& outcome);

} // namespace app
