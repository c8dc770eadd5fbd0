#pragma once

#include "geo/figures.h"
#include "store/rangewalk.h"
#include "store/stamp.h"
#include "trips/trips.h"

#include <QDate>
#include <QTimeZone>

#include <vector>

namespace chart {

// The figures of one calendar day of a range: those the statistics above
// the map give for that day drawn alone (the moves between the day's own
// fixes, in the order they are read), and what was driven that day.
struct DayFigures {
    QDate day;
    qint64 fixes = 0;
    geo::TrackFigures figures;
    // The day's trips as its trip list gives them, a drive across midnight
    // a trip of each day: how far the car went, never the hops of a parked
    // phone's scatter, which the line drawn holds.
    int trips = 0;
    double drivenM = 0; // the sum of the trips' distances
    qint64 drivingMs = 0; // the time the car moved in them
    double longestTripM = 0;
};

// Every day of a range with its figures, days without fixes included (with
// none), in the days of a time zone; of a range that stands for every fix,
// the days from the first fix to the last. A consumer of the range walk
// (Need::Timed), so the day bars of a long range come from the same pass
// that reads the range for its chart. A move from the last fix of one day
// to the first of the next belongs to neither day. The trips are split
// anew at each day's start: the summary, the day bars and the trips list of
// a day count the same drives.
class DayFiguresBuilder final : public store::TimedFixConsumer {
public:
    DayFiguresBuilder(store::StampRange range, const QTimeZone& zone);

    void restart() override;
    void add(const store::TimedFix& fix) override;
    // The trips of the last day end with the rows.
    void finish() override;

    // The days, once the walk ended well.
    std::vector<DayFigures> take() { return std::move(days_); }
    // The day of the row added last (invalid before the first).
    QDate lastDay() const { return lastDay_ >= 0 ? days_[size_t(lastDay_)].day : QDate(); }

private:
    // The index of the day holding stamp, the days grown to reach it; -1 for
    // a stamp beyond the calendar.
    int dayOf(qint64 stamp);
    // Adds days up to day at either end.
    bool reach(QDate day);
    // The moves of the day of fix.
    void count(const store::TimedFix& fix);
    // The trips of the day of fix, split anew where a day starts.
    void splitTrips(const store::TimedFix& fix);
    // The trips split from the rows of splitDay_ go to it.
    void endDay();

    store::StampRange range_;
    QTimeZone zone_;
    // The start of each day of the range, and the end of the last.
    std::vector<qint64> starts_;
    std::vector<DayFigures> days_;
    int lastDay_ = -1;
    bool hasPrevious_ = false;
    store::TimedFix previous_;
    trips::RangeSplitter splitter_;
    QDate splitDay_; // whose rows the splitter holds
};

// The same figures taken from the rows of a drawing (store::Fix, whose stamp
// the drawing reads when it marks the track's ends), so that a long range is
// drawn and charted in one pass. A row without a stamp counts for no day.
class DayFiguresOfDrawing final : public store::FixConsumer {
public:
    DayFiguresOfDrawing(store::StampRange range, const QTimeZone& zone)
        : days_(range, zone)
    {
    }

    void restart() override { days_.restart(); }
    void add(const store::Fix& fix) override
    {
        if (fix.stamp != store::noStamp)
            days_.add({fix.stamp, fix.latitude, fix.longitude, fix.speedMS, std::nullopt});
    }
    void finish() override { days_.finish(); }

    std::vector<DayFigures> take() { return days_.take(); }

private:
    DayFiguresBuilder days_;
};

} // namespace chart
