/*
 * Turns the fixes of a source into one record per day and adds these up into years, months or
 * days, written out as CSV or as text. daysOf() sends a DaysBuilder through the range walk; the
 * builder hands each fix to the day figures and to the country track, and take() joins the two by
 * date. addUp() folds the days into periods, from which csvDocument() and textDocument() make
 * their lines. The folding relies on days in ascending order, and take() belongs after the walk,
 * as it clears the countries gathered.
 */
#include "summary/summary.h"

#include "summary/countrydays.h"

#include "geo/units.h"
#include "store/rangewalk.h"
#include "trips/tripstext.h"

#include <QStringList>

#include <algorithm>
#include <set>
#include <utility>

namespace summary {

namespace {

// The date that serves as the key of a period: 2025-03-14 gives 2025-01-01 by year, 2025-03-01 by
// month and itself by day.
QDate periodStart(QDate day, By by)
{
    switch (by) {
    case By::Year:
        return QDate(day.year(), 1, 1);
    case By::Month:
        return QDate(day.year(), day.month(), 1);
    case By::Day:
        return day;
    }
    return day;
}

// QString::number() ignores the user's locale, so the decimal sign is a point and can't be taken
// for the comma between CSV fields.
QString plain(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

QString Period::name() const
{
    switch (by) {
    case By::Year:
        return first.toString(QStringLiteral("yyyy"));
    case By::Month:
        return first.toString(QStringLiteral("yyyy-MM"));
    case By::Day:
        return first.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return {};
}

DaysBuilder::DaysBuilder(store::StampRange range, const QTimeZone& zone)
    : days_(range, zone)
{
}

void DaysBuilder::restart()
{
    days_.restart();
    track_.restart();
    presences_.clear();
    // This points into presences_, so it must not outlive the clear() above.
    dayPresences_ = nullptr;
    presenceDay_ = QDate();
}

void DaysBuilder::add(const store::TimedFix& fix)
{
    days_.add(fix);
    const QDate day = days_.lastDay();
    // The list is looked up only when the day changes, not for each fix. The pointer stays good
    // while other days are inserted, because a std::map doesn't move its elements.
    if (day != presenceDay_ || !dayPresences_) {
        presenceDay_ = day;
        dayPresences_ = &presences_[day];
    }
    track_.add(fix.stamp, fix.latitude, fix.longitude, fix.speedMS, *dayPresences_);
}

void DaysBuilder::finish()
{
    days_.finish();
}

std::vector<Day> DaysBuilder::take()
{
    // flush() is given no list, so it has to run while those handed to add() still exist, before
    // presences_ is read and cleared.
    track_.flush();
    const std::vector<chart::DayFigures> figures = days_.take();
    std::vector<Day> days;
    days.reserve(figures.size());
    for (const chart::DayFigures& figure : figures) {
        // What was driven: the trips of the day, not every hop between its
        // fixes, which counts the scatter of a parked phone too.
        days.push_back({figure.day, figure.fixes, figure.drivenM, figure.figures.maxSpeed(),
                        figure.trips, figure.drivingMs, figure.longestTripM, {}});
        // A day without fixes between two others has no entry here and keeps an empty country
        // list; find() avoids making one for it.
        const auto presences = presences_.find(figure.day);
        if (presences == presences_.end())
            continue;
        for (const countries::Presence& presence : countries::countedPresences(presences->second))
            days.back().countries.push_back(
                {countries::Borders::shipped().all()[size_t(presence.country)].code, presence.ms,
                 presence.drivenM});
    }
    presences_.clear();
    dayPresences_ = nullptr;
    return days;
}

std::vector<Day> daysOf(const store::Source& source, const QTimeZone& zone,
                        std::optional<int> year, const geo::Log& log)
{
    const store::StampRange range =
        year ? store::dateRange(QDate(*year, 1, 1), QDate(*year, 12, 31), zone)
             : store::wholeHistory();
    DaysBuilder builder(range, zone);
    store::walkRange(source, range, {&builder}, {.log = log, .logQueries = true});
    std::vector<Day> days = builder.take();
    // A single year keeps its empty days at both ends; only the whole history is trimmed to the
    // span of its fixes.
    return year ? days : withoutEmptyEnds(std::move(days));
}

std::vector<Day> withoutEmptyEnds(std::vector<Day> days)
{
    // The span of the fixes: the empty days at both ends are no part of it.
    const auto used = [](const Day& day) { return day.fixes > 0; };
    const auto first = std::find_if(days.begin(), days.end(), used);
    // base() of the reverse iterator is one past the last used day. For fixes 0, 5, 0, 3, 0 the
    // range is indexes 1 to 4, giving 5, 0, 3. With no used day, first is end() and last is
    // begin(), hence the comparison below.
    const auto last = std::find_if(days.rbegin(), days.rend(), used).base();
    return first < last ? std::vector<Day>(first, last) : std::vector<Day>{};
}

std::vector<Day> daysOfYear(std::vector<Day> days, std::optional<int> year)
{
    if (!year)
        return days;
    std::vector<Day> of;
    auto day = std::lower_bound(days.begin(), days.end(), QDate(*year, 1, 1),
                                [](const Day& d, QDate date) { return d.day < date; });
    // Walks the calendar and moves on in days only at a match, so their dates must be ascending
    // and distinct. With days for 14 to 16 March 2025 alone, the result is 72 empty days, those
    // three, then 290 empty ones.
    for (QDate date(*year, 1, 1); date.year() == *year; date = date.addDays(1)) {
        if (day != days.end() && day->day == date)
            of.push_back(*day++);
        else
            of.push_back(Day{date, 0, 0, 0, 0, 0, 0, {}});
    }
    return of;
}

std::vector<Day> inMonthsWithFixes(const std::vector<Day>& days)
{
    // Year and month together, so that fixes in March 2024 don't keep March 2025. The second pass
    // then takes whole months, their empty days included.
    std::set<std::pair<int, int>> months;
    for (const Day& day : days) {
        if (day.fixes > 0)
            months.insert({day.day.year(), day.day.month()});
    }
    std::vector<Day> kept;
    for (const Day& day : days) {
        if (months.count({day.day.year(), day.day.month()}))
            kept.push_back(day);
    }
    return kept;
}

std::vector<Period> addUp(const std::vector<Day>& days, By by)
{
    std::vector<Period> periods;
    for (const Day& day : inMonthsWithFixes(days)) {
        const QDate start = periodStart(day.day, by);
        // Days come in order; a day of a period not yet seen begins it.
        if (periods.empty() || periods.back().first != start)
            periods.push_back({by, start, 0, 0, 0, 0, 0, 0, 0, {}});
        Period& period = periods.back();
        period.distanceM += day.distanceM;
        period.drivingMs += day.drivingMs;
        // A day with fixes but no trip adds to the fixes, not to the days driven.
        period.daysDriven += day.trips > 0 ? 1 : 0;
        period.trips += day.trips;
        // A maximum, not a sum: days with longest trips of 80 and 30 km give 80 km.
        period.longestTripM = std::max(period.longestTripM, day.longestTripM);
        period.topSpeedMS = std::max(period.topSpeedMS, day.topSpeedMS);
        period.fixes += day.fixes;
        if (by == By::Day)
            period.countries = countryCodes(day);
    }
    return periods;
}

QString periodColumn(By by)
{
    switch (by) {
    case By::Year:
        return QStringLiteral("year");
    case By::Month:
        return QStringLiteral("month");
    case By::Day:
        return QStringLiteral("date");
    }
    return {};
}

// The by given here decides the header and the countries column, while name() follows each
// period's own, so both must be the same.
QByteArray csvDocument(const std::vector<Period>& periods, By by, geo::Units units)
{
    const QString distanceUnit = geo::distanceSymbol(units);
    QByteArray out = (periodColumn(by) + QStringLiteral(",distance ") + distanceUnit
                      + QStringLiteral(",driving time,days driven,trips,longest trip ")
                      + distanceUnit + QStringLiteral(",top speed ") + geo::speedSymbol(units)
                      + (by == By::Day ? QStringLiteral(",countries") : QString()))
                         .toUtf8()
                     + "\r\n";
    for (const Period& period : periods) {
        QStringList fields{period.name(),
                                 plain(geo::distanceIn(period.distanceM, units), 3),
                                 trips::durationText(period.drivingMs),
                                 QString::number(period.daysDriven),
                                 QString::number(period.trips),
                                 plain(geo::distanceIn(period.longestTripM, units), 3),
                                 plain(geo::speedIn(period.topSpeedMS, units), 2)};
        if (by == By::Day)
            fields << period.countries;
        // Fields are joined without quoting, so none may hold a comma, a quote or a line break.
        out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    return out;
}

QString textDocument(const std::vector<Period>& periods, const QLocale& locale, geo::Units units)
{
    const QString distanceUnit = geo::distanceSymbol(units);
    const QString line = QStringLiteral("%1  %2 ") + distanceUnit
                         + QStringLiteral("  driving %3  %4 days  %5 trips  longest %6 ")
                         + distanceUnit + QStringLiteral("  top %7 ") + geo::speedSymbol(units)
                         + QLatin1Char('\n');
    QString out;
    double distance = 0;
    qint64 driving = 0;
    int days = 0;
    // This hides the namespace trips as a plain name, but a name before :: is looked up among
    // namespaces and types only, so trips::durationText() still resolves.
    int trips = 0;
    for (const Period& period : periods) {
        // The first arg() fills %1 to %3 in one go; each later one takes the lowest number left,
        // so the calls must stay in this order.
        out += line.arg(period.name(), locale.toString(geo::distanceIn(period.distanceM, units), 'f', 1),
                        trips::durationText(period.drivingMs))
                   .arg(period.daysDriven)
                   .arg(period.trips)
                   .arg(locale.toString(geo::distanceIn(period.longestTripM, units), 'f', 1),
                        locale.toString(geo::speedIn(period.topSpeedMS, units), 'f', 1));
        // Summed in metres and converted once at the end, so rounding doesn't pile up: three
        // periods of 1.04 km show as 1.0 each, but 3.1 in total.
        distance += period.distanceM;
        driving += period.drivingMs;
        days += period.daysDriven;
        trips += period.trips;
    }
    out += (QStringLiteral("Total: %1 ") + distanceUnit
            + QStringLiteral(", driving %2, %3 days, %4 trips\n"))
               .arg(locale.toString(geo::distanceIn(distance, units), 'f', 1),
                    trips::durationText(driving))
               .arg(days)
               .arg(trips);
    return out;
}

} // namespace summary
