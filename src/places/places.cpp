/*
 * Gathers the stops of a car's recorded history into places, names them and renders them as text,
 * CSV and a timesheet by period. PlacesBuilder splits a stream of fixes into trips and placesOf()
 * replays the trips kept for each file; both feed PlaceGatherer, which turns the time around trips
 * into stops and joins each stop to a near place or opens a new one. Its calls must come in order:
 * restart(), firstFix(), the trips by time, finish(), take(). namePlaces() then adds names from
 * PlaceNames and picks home and work by the nights and working hours summed while gathering.
 */
#include "places/places.h"

#include "geo/distance.h"
#include "store/cachefile.h"
#include "towns/towns.h"
#include "trips/tripstext.h"

#include <QDateTime>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace places {

using trips::csvField;
using trips::durationText;

namespace {

// These names are compared without regard to case in namePlaces(), so a user's own "home" also
// stops the automatic one.
const QString homeName = QStringLiteral("Home");
const QString workName = QStringLiteral("Work");
// read() and setName() must open this same group, or names written would not be found again.
const QString namesGroup = QStringLiteral("names");

// The item nearest to latitude, longitude within a place's radius, or none.
template <typename Item>
const Item* nearestWithin(const std::vector<Item>& items, double latitude, double longitude)
{
    const Item* nearest = nullptr;
    double nearestM = placeRadiusM;
    for (const Item& item : items) {
        const double metres = geo::getDistance(latitude, longitude, item.latitude, item.longitude);
        // The radius itself still counts as within, and of two items equally far the later one
        // wins.
        if (metres <= nearestM) {
            nearest = &item;
            nearestM = metres;
        }
    }
    return nearest;
}

// More degrees of latitude than a place's radius spans, with room for
// rounding.
constexpr double degreesBeyondRadius = placeRadiusM / geo::metresPerDegree * 1.001;

// Brings a longitude at most one turn out of range back to -180 to 180: a mean of 180.0002 becomes
// -179.9998.
double wrapLongitude(double longitude)
{
    return longitude > 180 ? longitude - 360 : longitude < -180 ? longitude + 360 : longitude;
}

// The hour is read on the zone's clock, so the windows built from it move with daylight saving
// time.
qint64 localStamp(QDate date, int hour, const QTimeZone& zone)
{
    return QDateTime(date, QTime(hour, 0), zone).toMSecsSinceEpoch();
}

// The milliseconds two spans share. Spans that do not meet give a negative difference, which is
// raised to 0. A stop from 22:00 to 03:00 against a window from 00:00 to 05:00 gives three hours.
qint64 overlap(qint64 from, qint64 to, qint64 windowFrom, qint64 windowTo)
{
    return std::max<qint64>(0, std::min(to, windowTo) - std::max(from, windowFrom));
}

// "52.52001_13.40495": a position rounded to about a metre, as a key that
// QSettings keeps as it is.
QString positionKey(double latitude, double longitude)
{
    return QString::number(latitude, 'f', 5) + QLatin1Char('_')
           + QString::number(longitude, 'f', 5);
}

QString coordinate(double degrees)
{
    return QString::number(degrees, 'f', 6);
}

// Shows when the car arrived for its latest visit, not when it left.
QString lastVisitText(const Place& place, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(place.lastVisit, zone)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// For the text lines only; the CSV functions write the name as it is.
QString nameOrDash(const Place& place)
{
    return place.name.isEmpty() ? QStringLiteral("-") : place.name;
}

// Expects the first day of a period. From day 1 addMonths() has no shorter month to cut to,
// whereas 31 January plus a month would give the end of February.
QDate nextPeriod(QDate first, By by)
{
    switch (by) {
    case By::Week:
        return first.addDays(7);
    case By::Month:
        return first.addMonths(1);
    case By::Year:
        return first.addYears(1);
    }
    Q_UNREACHABLE();
}

} // namespace

PlaceGatherer::PlaceGatherer(QTimeZone zone)
    : zone_(std::move(zone))
{
}

// The stored first fix and last trip end may keep old values, since the two flags decide whether
// they are read. The zone stays as constructed.
void PlaceGatherer::restart()
{
    places_.clear();
    started_ = false;
    afterTrip_ = false;
}

// The stamp opens a possible stop before the first trip; the position is used only when the whole
// walk holds no trip.
void PlaceGatherer::firstFix(qint64 stamp, double latitude, double longitude)
{
    started_ = true;
    firstStamp_ = stamp;
    firstLatitude_ = latitude;
    firstLongitude_ = longitude;
}

// Each trip closes the stop before it. Between two trips no least time is asked, but the time
// before the first trip must reach Thresholds::stopMs, and it is placed where the trip starts
// rather than at the first fix.
void PlaceGatherer::trip(const Trip& trip)
{
    // Where the car stood before: since the last trip ended, or since the
    // walk began, where this trip starts.
    if (afterTrip_)
        stop(lastEnd_.latitude, lastEnd_.longitude, lastEnd_.stamp, trip.start.stamp);
    else if (started_ && trip.start.stamp - firstStamp_ >= Thresholds::stopMs)
        stop(trip.start.latitude, trip.start.longitude, firstStamp_, trip.start.stamp);
    // Only now may the last end be replaced: the stop above still needed the end of the trip
    // before.
    afterTrip_ = true;
    lastEnd_ = trip.end;
}

// Closes the time after the last trip, or the whole walk when there was no trip. Without a first
// fix or a trip nothing is added, so an empty walk yields no places.
void PlaceGatherer::finish(qint64 lastStamp)
{
    if (afterTrip_) {
        if (lastStamp - lastEnd_.stamp >= Thresholds::stopMs)
            stop(lastEnd_.latitude, lastEnd_.longitude, lastEnd_.stamp, lastStamp);
    } else if (started_ && lastStamp - firstStamp_ >= Thresholds::stopMs) {
        // No trip at all: the car stood where it was.
        stop(firstLatitude_, firstLongitude_, firstStamp_, lastStamp);
    }
}

// Moves the places out and empties the list, but leaves the flags and the last trip end alone;
// restart() resets those before another walk.
std::vector<Place> PlaceGatherer::take()
{
    std::vector<Place> places;
    places.reserve(places_.size());
    for (Gathered& gathered : places_)
        places.push_back(std::move(gathered.place));
    // Stable, so places equal in time and visits keep the order in which the car first stopped at
    // them. namePlaces() relies on this order to settle its ties.
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        if (a.spentMs != b.spentMs)
            return a.spentMs > b.spentMs;
        return a.visits > b.visits;
    });
    places_.clear();
    return places;
}

// Finds the nearest place by its present middle, which moves as stops are added, or appends a new
// one. The reference points into places_ and holds only until the next place is appended.
PlaceGatherer::Gathered& PlaceGatherer::placeAt(double latitude, double longitude)
{
    Gathered* nearest = nullptr;
    double nearestM = placeRadiusM;
    // Nor one further east or west than the circle round it reaches.
    const double widest = geo::longitudeReach(latitude, placeRadiusM);
    for (Gathered& gathered : places_) {
        // A place further north or south than the radius is further away
        // along any way round the earth: no need to work out how far.
        if (std::abs(latitude - gathered.place.latitude) > degreesBeyondRadius
            || std::abs(geo::longitudeOffset(gathered.place.longitude, longitude)) > widest)
            continue;
        const double metres = geo::getDistance(latitude, longitude, gathered.place.latitude,
                                               gathered.place.longitude);
        if (metres <= nearestM) {
            nearest = &gathered;
            nearestM = metres;
        }
    }
    if (nearest)
        return *nearest;
    // The new place's own latitude and longitude are still 0 here; stop() must set them from the
    // first position before the next search compares against them.
    Gathered gathered;
    gathered.firstLatitude = latitude;
    gathered.firstLongitude = longitude;
    places_.push_back(gathered);
    return places_.back();
}

// Books one stop on its place. An empty or backward span is dropped before placeAt() runs, so it
// cannot open a place without a visit.
void PlaceGatherer::stop(double latitude, double longitude, qint64 from, qint64 to)
{
    if (to <= from)
        return;
    Gathered& gathered = placeAt(latitude, longitude);
    Place& place = gathered.place;
    // The middle of the stops, so that the first one's scatter does not
    // stand for the place.
    gathered.sumLatitude += latitude - gathered.firstLatitude;
    // Longitudes are averaged as offsets from the first stop because raw values on both sides of
    // the 180th meridian, such as 179.9998 and -179.9994, would average to almost 0.
    gathered.sumLongitude += geo::longitudeOffset(longitude, gathered.firstLongitude);
    // Counted before the means are taken, as the divisor must include this stop. With stops at
    // latitudes 52.0000 and 52.0004 the offsets sum to 0.0004, and divided by 2 visits the middle
    // is 52.0002.
    ++place.visits;
    place.latitude = gathered.firstLatitude + gathered.sumLatitude / double(place.visits);
    place.longitude = wrapLongitude(gathered.firstLongitude
                                    + gathered.sumLongitude / double(place.visits));
    // The total and the list of stays grow together; timeByPeriod() splits the stays and its sums
    // match this total only while both are kept in step.
    place.spentMs += to - from;
    place.stays.push_back({from, to});
    // The first visit sets the value outright, since the initial 0 would win over a stamp before
    // 1970.
    place.lastVisit = place.visits == 1 ? from : std::max(place.lastVisit, from);
    addTime(gathered, from, to);
}

// Adds a stop to the place's nights and working hours. A stop from Friday 22:00 to Saturday 09:00
// gives nothing on Friday, as both windows are over, and on Saturday the full night but no working
// hours.
void PlaceGatherer::addTime(Gathered& gathered, qint64 from, qint64 to)
{
    // Day by day of the zone: its night (its clock's 00:00 to 05:00, four or
    // six hours on a change of daylight saving time) and its working hours.
    const QDate first = QDateTime::fromMSecsSinceEpoch(from, zone_).date();
    const QDate last = QDateTime::fromMSecsSinceEpoch(to, zone_).date();
    // The last day is included even when the stop ends on its midnight; the overlaps are then 0.
    // An invalid date ends the loop at once.
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1)) {
        const qint64 midnight = localStamp(day, 0, zone_);
        const qint64 dawn = localStamp(day, nightEndHour, zone_);
        if (const qint64 ms = overlap(from, to, midnight, dawn); ms > 0) {
            // The running night is kept between stops, so that several stops in one night add up:
            // 00:00 to 01:30 and 03:00 to 04:30 make three of five hours and count, though neither
            // would alone. One night at a time is enough because stops arrive in time order.
            if (gathered.night != day) {
                gathered.night = day;
                gathered.nightMs = 0;
                gathered.nightCounted = false;
            }
            gathered.nightMs += ms;
            // Strictly more than half: exactly 2:30 of five hours does not count. The flag keeps a
            // later stop in the same night from counting it again.
            if (!gathered.nightCounted && 2 * gathered.nightMs > dawn - midnight) {
                gathered.nightCounted = true;
                ++gathered.place.nights;
            }
        }
        // Qt numbers the days from Monday as 1 to Sunday as 7. Public holidays are not told apart
        // from other weekdays.
        if (day.dayOfWeek() <= 5) {
            gathered.place.workdayMs += overlap(from, to, localStamp(day, dayStartHour, zone_),
                                                localStamp(day, dayEndHour, zone_));
        }
    }
}

PlacesBuilder::PlacesBuilder(QTimeZone zone)
    : gatherer_(std::move(zone))
{
}

// The cursor trips_ indexes the splitter's list of ended trips, so it must return to 0 together
// with the new splitter.
void PlacesBuilder::restart()
{
    splitter_ = Splitter();
    gatherer_.restart();
    trips_ = 0;
    seen_ = false;
    lastStamp_ = 0;
    places_.clear();
}

void PlacesBuilder::add(const store::TimedFix& timed)
{
    store::Fix fix;
    fix.stamp = timed.stamp;
    fix.latitude = timed.latitude;
    fix.longitude = timed.longitude;
    // A fix without a speed is handed to the splitter as standing still.
    fix.speedMS = timed.speedMS.value_or(0);
    if (!seen_) {
        seen_ = true;
        gatherer_.firstFix(fix.stamp, fix.latitude, fix.longitude);
    }
    splitter_.add(fix);
    lastStamp_ = fix.stamp;
    // Passes on only the trips that ended since the last call; trips_ remembers how many the
    // gatherer already has, so none is booked twice.
    for (const std::vector<Trip>& ended = splitter_.ended(); trips_ < ended.size(); ++trips_)
        gatherer_.trip(ended[trips_]);
}

void PlacesBuilder::finish()
{
    // The list holds all trips of the walk, including those handed over by add(), so the loop goes
    // on from trips_. The last trips must reach the gatherer before its finish(), which measures
    // from the end of the last one.
    const std::vector<Trip> trips = splitter_.finish();
    for (; trips_ < trips.size(); ++trips_)
        gatherer_.trip(trips[trips_]);
    gatherer_.finish(lastStamp_);
    places_ = gatherer_.take();
}

// Replays the files as one continuous walk. A trip that may go on in the next file is held back in
// driving until that file shows whether it does.
std::vector<Place> placesOf(const historymap::HistoryMap& map, const QTimeZone& zone)
{
    PlaceGatherer gatherer(zone);
    gatherer.restart();
    const historymap::FileMap* before = nullptr; // the last file with fixes
    // The trip that ended with the file before, while the car still drove.
    std::optional<Trip> driving;
    for (const std::shared_ptr<const historymap::FileMap>& file : map.files) {
        // A file without fixes is passed over entirely, so a held trip waits for the next file
        // that has some.
        if (!file->hasFixes)
            continue;
        // Only the first file with fixes opens the walk; at later ones the car is already standing
        // or driving.
        if (!before)
            gatherer.firstFix(file->firstFix.stamp, file->firstFix.latitude,
                              file->firstFix.longitude);
        // A copy, because the map is shared and the first and last trips may be changed or taken
        // out below.
        std::vector<Trip> trips = file->trips;
        if (driving) {
            // A drive across the turn of the year is one drive: the file
            // before ended it at its last fix, this one starts it at its
            // first, with no more time between than the phone takes to
            // record on.
            if (!trips.empty() && trips.front().start.stamp == file->firstFix.stamp
                && trips.front().start.stamp - driving->end.stamp < Thresholds::recordingGapMs)
                trips.front().start = driving->start;
            else
                gatherer.trip(*driving);
            driving.reset();
        }
        // A trip that ends on the file's very last fix may not be over. If it was itself joined to
        // the one before, it is held again with the earlier start, so one drive can run through
        // several files.
        if (!trips.empty() && trips.back().end.stamp == file->lastStamp) {
            driving = trips.back();
            trips.pop_back();
        }
        for (const Trip& trip : trips)
            gatherer.trip(trip);
        before = file.get();
    }
    // No file follows, so the held trip is complete and must be booked before finish().
    if (driving)
        gatherer.trip(*driving);
    if (before)
        gatherer.finish(before->lastStamp);
    return gatherer.take();
}


QString PlaceNames::userFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/drovanta/places.ini");
}

PlaceNames::PlaceNames(QString fileName)
    : fileName_(std::move(fileName))
{
    read();
}

// Replaces the names in memory with those of the file. Keys that are not two numbers and blank
// names are skipped, so a stray entry does not spoil the others.
void PlaceNames::read()
{
    entries_.clear();
    QSettings settings(fileName_, QSettings::IniFormat);
    settings.beginGroup(namesGroup);
    for (const QString& key : settings.childKeys()) {
        const QStringList parts = key.split(QLatin1Char('_'));
        bool latitudeOk = false;
        bool longitudeOk = false;
        // value() gives an empty string for a part that is not there, and converting that fails,
        // so the count of parts can be checked later with the rest.
        const double latitude = parts.value(0).toDouble(&latitudeOk);
        const double longitude = parts.value(1).toDouble(&longitudeOk);
        const QString name = settings.value(key).toString().trimmed();
        if (parts.size() == 2 && latitudeOk && longitudeOk && !name.isEmpty())
            entries_.push_back({latitude, longitude, name});
    }
}

QString PlaceNames::nameAt(double latitude, double longitude) const
{
    const Entry* nearest = nearestWithin(entries_, latitude, longitude);
    return nearest ? nearest->name : QString();
}

bool PlaceNames::setName(double latitude, double longitude, const QString& name)
{
    // Read anew first: a name given meanwhile by another window or command
    // stays.
    read();
    // QSettings writes its file anew by its name, and so through a link at
    // that name into whatever the link points at: the link goes first, and
    // the names read through it are written to a file of their own.
    const bool linked = store::removeLinkAt(fileName_);
    QSettings settings(fileName_, QSettings::IniFormat);
    settings.beginGroup(namesGroup);
    // With the link gone the settings start from an empty file, so the names read through it are
    // written again before the change is made.
    if (linked) {
        for (const Entry& entry : entries_)
            settings.setValue(positionKey(entry.latitude, entry.longitude), entry.name);
    }
    // Every name within the radius goes, not just the nearest; one left behind could still answer
    // nameAt() for this place after the name was changed or forgotten.
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (geo::getDistance(latitude, longitude, entry->latitude, entry->longitude)
            <= placeRadiusM) {
            settings.remove(positionKey(entry->latitude, entry->longitude));
            entry = entries_.erase(entry);
        } else {
            ++entry;
        }
    }
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) {
        settings.setValue(positionKey(latitude, longitude), trimmed);
        entries_.push_back({latitude, longitude, trimmed});
    }
    settings.endGroup();
    // Writes now instead of at destruction, so that the status returned covers the write itself.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// Given names are applied to all places first, because the automatic choice must know whether home
// or work is taken and which places still lack a name.
void namePlaces(std::vector<Place>& places, const PlaceNames& names)
{
    bool homeGiven = false;
    bool workGiven = false;
    for (Place& place : places) {
        place.name = names.nameAt(place.latitude, place.longitude);
        place.named = !place.name.isEmpty();
        homeGiven = homeGiven || place.name.compare(homeName, Qt::CaseInsensitive) == 0;
        workGiven = workGiven || place.name.compare(workName, Qt::CaseInsensitive) == 0;
    }
    // The first of the most on ties: the places come by time spent.
    const auto most = [&places](auto figure, qint64 least) -> Place* {
        // Picks the unnamed place with the highest figure that reaches least, or none. A place the
        // user has named is passed over even if it has the most nights, and the next best is
        // taken.
        Place* best = nullptr;
        for (Place& place : places) {
            if (!place.name.isEmpty() || figure(place) < least)
                continue;
            if (!best || figure(place) > figure(*best))
                best = &place;
        }
        return best;
    };
    // Home is settled before work: once named, it is no longer a candidate. If one place leads in
    // both nights and working hours it becomes home, and work goes to the best of the others, if
    // that has at least minWorkMs.
    if (!homeGiven) {
        if (Place* home = most([](const Place& p) { return qint64(p.nights); }, 1))
            home->name = homeName;
    }
    if (!workGiven) {
        if (Place* work = most([](const Place& p) { return p.workdayMs; }, minWorkMs))
            work->name = workName;
    }
}

// The pointer refers into the caller's vector and holds only while that is left unchanged.
const Place* placeAt(const std::vector<Place>& places, double latitude, double longitude)
{
    return nearestWithin(places, latitude, longitude);
}

trips::PointName placeNames(const std::vector<Place>& places)
{
    // The lambda owns a copy of the places, so it can outlive the caller's vector. It shows the
    // names as they were at this moment, so namePlaces() has to run earlier.
    return [places](const trips::Point& point) {
        const Place* place = placeAt(places, point.latitude, point.longitude);
        return place ? place->name : QString();
    };
}

QString homeCountry(const std::vector<Place>& places)
{
    towns::CountryTally tally;
    for (const Place& place : places)
        tally.add(place.latitude, place.longitude, double(place.spentMs));
    return tally.most();
}

trips::PointName townNames(const std::vector<Place>& places)
{
    // The home country is worked out once, when the function is made, and not again for each
    // point.
    return [home = homeCountry(places)](const trips::Point& point) {
        return towns::townTextAt(point.latitude, point.longitude, home);
    };
}

QString byName(By by)
{
    switch (by) {
    case By::Week:
        return QStringLiteral("week");
    case By::Month:
        return QStringLiteral("month");
    case By::Year:
        return QStringLiteral("year");
    }
    Q_UNREACHABLE();
}

// Compares with byName() itself, so both directions stay in step. The match is exact: "Week" gives
// nothing.
std::optional<By> byNamed(const QString& name)
{
    for (const By by : {By::Week, By::Month, By::Year}) {
        if (name == byName(by))
            return by;
    }
    return std::nullopt;
}

QDate periodStart(QDate day, By by)
{
    switch (by) {
    case By::Week:
        // Monday is 1, so Wednesday 10 March 2021 goes back two days to the 8th, and a Monday
        // stays where it is.
        return day.addDays(1 - day.dayOfWeek());
    case By::Month:
        return QDate(day.year(), day.month(), 1);
    case By::Year:
        return QDate(day.year(), 1, 1);
    }
    Q_UNREACHABLE();
}

QString periodName(QDate first, By by)
{
    switch (by) {
    case By::Week: {
        int year = 0;
        // The year must come from weekNumber(), not from the date: Monday 30 December 2024 lies in
        // 2025-W01.
        const int week = first.weekNumber(&year);
        return QStringLiteral("%1-W%2").arg(year).arg(week, 2, 10, QLatin1Char('0'));
    }
    case By::Month:
        return first.toString(QStringLiteral("yyyy-MM"));
    case By::Year:
        return QString::number(first.year());
    }
    Q_UNREACHABLE();
}

// Cuts each stay at the period starts it crosses and sums the pieces by period and place. By week,
// a stay from Sunday 20:00 to Monday 07:00 gives four hours to the old week and seven to the new.
std::vector<PeriodTime> timeByPeriod(const std::vector<Place>& places, By by,
                                     const QTimeZone& zone)
{
    // The key sorts by the period's first day and then by place index, which is the order the
    // result promises.
    std::map<std::pair<QDate, size_t>, PeriodTime> times;
    for (size_t index = 0; index < places.size(); ++index) {
        for (const Stay& stay : places[index].stays) {
            qint64 from = stay.arrival;
            while (from < stay.departure) {
                const QDate first =
                    periodStart(QDateTime::fromMSecsSinceEpoch(from, zone).date(), by);
                // The next period starts at the first moment of its first
                // day, which is midnight unless the clock skips it.
                qint64 to = std::min(stay.departure, nextPeriod(first, by)
                                                         .startOfDay(zone)
                                                         .toMSecsSinceEpoch());
                // This also keeps the loop finite, as from has to move forward on each turn.
                if (to <= from) // a zone without that day: keep the rest here
                    to = stay.departure;
                PeriodTime& time = times[{first, index}];
                time.first = first;
                time.place = index;
                // Each piece counts as a visit in its period, so a place's visits added over the
                // periods can exceed its own count.
                ++time.visits;
                time.spentMs += to - from;
                from = to;
            }
        }
    }
    std::vector<PeriodTime> ordered;
    ordered.reserve(times.size());
    for (const auto& [key, time] : times)
        ordered.push_back(time);
    return ordered;
}

// The rows hold indexes, so places must be the same vector in the same order that timeByPeriod()
// was given; at() throws for an index beyond its end.
QStringList periodTextLines(const std::vector<Place>& places,
                            const std::vector<PeriodTime>& times, By by)
{
    QStringList lines;
    for (const PeriodTime& time : times) {
        const Place& place = places.at(time.place);
        lines << QStringLiteral("%1  %2  %3, %4  %5 %6  %7 spent")
                     .arg(periodName(time.first, by), nameOrDash(place),
                          coordinate(place.latitude), coordinate(place.longitude))
                     .arg(time.visits)
                     .arg(time.visits == 1 ? QStringLiteral("visit") : QStringLiteral("visits"),
                          durationText(time.spentMs));
    }
    return lines;
}

// Takes the same pair of arguments as periodTextLines(), under the same condition on the indexes.
QByteArray periodCsv(const std::vector<Place>& places, const std::vector<PeriodTime>& times,
                     By by)
{
    QByteArray document = "period,name,latitude,longitude,visits,time spent\r\n";
    for (const PeriodTime& time : times) {
        const Place& place = places.at(time.place);
        document += periodName(time.first, by).toUtf8() + ',' + csvField(place.name) + ','
                    + coordinate(place.latitude).toUtf8() + ','
                    + coordinate(place.longitude).toUtf8() + ','
                    + QByteArray::number(time.visits) + ','
                    + durationText(time.spentMs).toUtf8() + "\r\n";
    }
    return document;
}

QStringList placesTextLines(const std::vector<Place>& places, const QTimeZone& zone)
{
    QStringList lines;
    for (const Place& place : places) {
        lines << QStringLiteral("%1  %2, %3  %4 %5  %6 spent  last visit %7")
                     .arg(nameOrDash(place),
                          coordinate(place.latitude), coordinate(place.longitude))
                     .arg(place.visits)
                     .arg(place.visits == 1 ? QStringLiteral("visit") : QStringLiteral("visits"),
                          durationText(place.spentMs), lastVisitText(place, zone));
    }
    return lines;
}

QByteArray placesCsv(const std::vector<Place>& places, const QTimeZone& zone)
{
    QByteArray document = "name,latitude,longitude,visits,time spent,last visit,town,country\r\n";
    for (const Place& place : places) {
        // Null when no town is near; a lone comma then stands for the two empty cells, so the row
        // still has its eight columns.
        const towns::Town* town = towns::nearestTown(place.latitude, place.longitude);
        document += csvField(place.name) + ',' + coordinate(place.latitude).toUtf8() + ','
                    + coordinate(place.longitude).toUtf8() + ','
                    + QByteArray::number(place.visits) + ','
                    + durationText(place.spentMs).toUtf8() + ','
                    + lastVisitText(place, zone).toUtf8() + ','
                    + (town ? csvField(town->name) + ',' + csvField(town->country) : ",")
                    + "\r\n";
    }
    return document;
}

} // namespace places
