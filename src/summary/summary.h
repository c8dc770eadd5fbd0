#pragma once

#include "geo/log.h"
#include "geo/units.h"
#include "chart/dayfigures.h"
#include "countries/daycountries.h"
#include "store/source.h"
#include "store/stamp.h"
#include "trips/trips.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <map>
#include <optional>
#include <vector>

namespace summary {

// A country the car was in on a day, as it counts for the day
// (countries::countedPresences()): the time in it and the distance driven.
struct DayCountry {
    QString code; // ISO 3166-1 alpha-2
    qint64 ms = 0;
    double drivenM = 0;
    friend bool operator==(const DayCountry&, const DayCountry&) = default;
};

// What was driven on one calendar day of a time zone: the trips of the day
// as its trip list shows them (a drive across midnight is a trip on each
// day), their distance and the time the car moved in them; the fixes and
// the top speed of every fix of the day.
struct Day {
    QDate day;
    qint64 fixes = 0;
    double distanceM = 0;
    double topSpeedMS = 0;
    int trips = 0;
    qint64 drivingMs = 0;
    double longestTripM = 0;
    std::vector<DayCountry> countries; // in the order the car was first in them
};

// How the figures are added up.
enum class By { Year, Month, Day };

// The figures of a year, a month or a day: sums of its days, and the
// highest top speed and longest trip among them.
struct Period {
    By by = By::Month;
    QDate first; // the period's first day
    double distanceM = 0;
    qint64 drivingMs = 0;
    int daysDriven = 0; // days with a trip
    int trips = 0;
    double longestTripM = 0;
    double topSpeedMS = 0;
    qint64 fixes = 0;
    // A day's: the codes of its countries joined by ";", "AT;DE".
    QString countries;

    // "2025", "2025-03" or "2025-03-14".
    QString name() const;
};

// The days of one read of a range, a consumer of the range walk
// (Need::Timed): the day figures and each day's trips come from the same
// pass, so the whole history costs one.
class DaysBuilder final : public store::TimedFixConsumer {
public:
    DaysBuilder(store::StampRange range, const QTimeZone& zone);

    void restart() override;
    void add(const store::TimedFix& fix) override;
    void finish() override;

    // The days from the first fix to the last, once the walk ended well.
    std::vector<Day> take();

private:
    chart::DayFiguresBuilder days_;
    // The time and distance in each country, by day.
    countries::CountryTrack track_;
    std::map<QDate, std::vector<countries::Presence>> presences_;
    std::vector<countries::Presence>* dayPresences_ = nullptr;
    QDate presenceDay_;
};

// Every day of source from its first fix to its last (of year only, when
// given), in the days of zone, by one walk over the rows. Throws
// store::Error for a row whose stamp or position does not convert.
std::vector<Day> daysOf(const store::Source& source, const QTimeZone& zone,
                        std::optional<int> year = std::nullopt, const geo::Log& log = {});

// The days from the first with fixes to the last.
std::vector<Day> withoutEmptyEnds(std::vector<Day> days);
// Of days, those of year and every day of it, as daysOf() gives a year;
// all of them when no year is given.
std::vector<Day> daysOfYear(std::vector<Day> days, std::optional<int> year);

// The days of the months that hold fixes: a stray fix with a clock gone
// wrong decades before adds its own month, not the decades between.
std::vector<Day> inMonthsWithFixes(const std::vector<Day>& days);
// The days added up by year, month or day, in order: the years and months
// that hold fixes, and every day of such a month (with zeros, so gaps show).
std::vector<Period> addUp(const std::vector<Day>& days, By by);

// The column of the periods in the CSV: "year", "month" or "date".
QString periodColumn(By by);
// RFC 4180 with a header line: the period, "distance km", "driving time",
// "days driven", "trips", "longest trip km", "top speed km/h"; in miles
// "distance mi", "longest trip mi", "top speed mph"; by day, last,
// "countries".
QByteArray csvDocument(const std::vector<Period>& periods, By by,
                       geo::Units units = geo::Units::Kilometres);
// One period a line, human-readable, and a total line.
QString textDocument(const std::vector<Period>& periods, const QLocale& locale,
                     geo::Units units = geo::Units::Kilometres);

} // namespace summary
