#pragma once

#include "geo/log.h"
#include "historymap/historymap.h"
#include "store/rangewalk.h"
#include "store/source.h"
#include "trips/trips.h"
#include "trips/tripstext.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

// The places the car stands at: the stops of a history gathered where they
// lie together, the home and the work place found among them, and the
// names the user gives them.
namespace places {

// The split into trips the stops lie between.
using trips::Point;
using trips::Splitter;
using trips::Thresholds;
using trips::Trip;

// A stop this near a place's middle is a visit of it: a car park, a street
// of houses, the yard of a firm; the scatter of the fixes a car parks with
// stays well within.
inline constexpr double placeRadiusM = 100;
// The night the car spends at home: local 00:00 to 05:00; a place holds a
// night where the car stood more than half of it.
inline constexpr int nightEndHour = 5;
// Working hours: Monday to Friday, local 08:00 to 18:00. The work place
// needs at least minWorkMs of them, half a working day, to be one.
inline constexpr int dayStartHour = 8;
inline constexpr int dayEndHour = 18;
inline constexpr qint64 minWorkMs = 4 * 3600 * 1000;

// A visit of a place: the car stood there from arrival to departure, ms
// since the epoch.
struct Stay {
    qint64 arrival = 0;
    qint64 departure = 0;
};

struct Place {
    double latitude = 0; // the middle of its stops
    double longitude = 0;
    qsizetype visits = 0;   // stops there
    qint64 spentMs = 0;     // the time they took together
    qint64 lastVisit = 0;   // when the car last came, ms since the epoch
    qsizetype nights = 0;   // nights the car spent there
    qint64 workdayMs = 0;   // working hours the car stood there
    QString name;           // "Home", "Work", a name given, or empty
    bool named = false;     // the name is one the user gave
    std::vector<Stay> stays; // each visit, in time order; spentMs is their sum
};

// The stops of a walk gathered into places, in time order: the time before
// the first trip, between trips and after the last (the first and the last
// only when they last a stop's time at least).
class PlaceGatherer final : public trips::TripListener {
public:
    explicit PlaceGatherer(QTimeZone zone = QTimeZone::utc());

    void restart() override;
    void firstFix(qint64 stamp, double latitude, double longitude) override;
    void trip(const trips::Trip& trip) override;
    void finish(qint64 lastStamp) override;
    // The places, the one of the most time first; unnamed (namePlaces()).
    std::vector<Place> take();

private:
    // A place as it is gathered: its middle as the mean of its stops, and
    // the night it counts now.
    struct Gathered {
        Place place;
        double sumLatitude = 0; // offsets from the first stop's position
        double sumLongitude = 0;
        double firstLatitude = 0;
        double firstLongitude = 0;
        QDate night;
        qint64 nightMs = 0;
        bool nightCounted = false;
    };

    void stop(double latitude, double longitude, qint64 from, qint64 to);
    Gathered& placeAt(double latitude, double longitude);
    void addTime(Gathered& place, qint64 from, qint64 to);

    QTimeZone zone_;
    std::vector<Gathered> places_;
    bool started_ = false;
    qint64 firstStamp_ = 0;
    double firstLatitude_ = 0;
    double firstLongitude_ = 0;
    bool afterTrip_ = false;
    Point lastEnd_;
};

// The places of a walk as a consumer of the range walk (store::walkRange()
// of Need::Timed), splitting the fixes itself; see RangeSplitter for the
// rows it takes.
class PlacesBuilder final : public store::TimedFixConsumer {
public:
    explicit PlacesBuilder(QTimeZone zone = QTimeZone::utc());

    void restart() override;
    void add(const store::TimedFix& fix) override;
    void finish() override;

    // The places, once the walk ended well; unnamed (namePlaces()).
    std::vector<Place> take() { return std::move(places_); }

private:
    Splitter splitter_;
    PlaceGatherer gatherer_;
    size_t trips_ = 0; // of splitter_, handed to gatherer_
    bool seen_ = false; // a fix was added
    qint64 lastStamp_ = 0;
    std::vector<Place> places_;
};

// The places of the stops that the history map keeps of each file: no row
// is read. The stops of the files follow on from one another, so a car
// parked over the turn of the year stands once, from its arrival in one file
// to its departure in the next; unnamed.
std::vector<Place> placesOf(const historymap::HistoryMap& map, const QTimeZone& zone);


// The names the user gave places, kept in drovanta/places.ini in the user's
// configuration folder (never beside the track files), keyed by the
// place's position rounded to about a metre. A name holds for the place
// within placeRadiusM of where it was given, so it stays when the files are
// read anew and the middle of the place moves a little.
class PlaceNames {
public:
    // That file: drovanta/places.ini in the user's configuration folder.
    static QString userFileName();

    explicit PlaceNames(QString fileName = userFileName());

    // The name given nearest to latitude, longitude within placeRadiusM,
    // or empty.
    QString nameAt(double latitude, double longitude) const;
    // Names the place at latitude, longitude (a name given within
    // placeRadiusM of it goes); an empty name forgets the name. Written at
    // once; false when the file could not be written.
    bool setName(double latitude, double longitude, const QString& name);

private:
    struct Entry {
        double latitude;
        double longitude;
        QString name;
    };
    void read();

    QString fileName_;
    std::vector<Entry> entries_;
};

// Names places: the names given; then "Home", the place of the most nights,
// and "Work", the place of the most working hours elsewhere, unless a place
// is given that name (either found among the places without a given name).
void namePlaces(std::vector<Place>& places, const PlaceNames& names);

// The place within placeRadiusM of latitude, longitude (the nearest), or
// none.
const Place* placeAt(const std::vector<Place>& places, double latitude, double longitude);
// The name of the place of places at a point (placeAt()), for the trips'
// CSV; empty where none is or it has no name.
trips::PointName placeNames(const std::vector<Place>& places);
// The country the car stood in the longest: that of the towns nearest the
// places (towns::nearestTown()), weighed by the time spent; empty when no
// town is near any.
QString homeCountry(const std::vector<Place>& places);
// The town nearest a point, for the trips' CSV: "Potsdam", with the country
// when it is not homeCountry(places) ("Salzburg, AT"); empty where no town
// is near.
trips::PointName townNames(const std::vector<Place>& places);

// The command line's lines: one place a line, "Home  52.520008, 13.404954
// 31 visits  412:33:10 spent  last visit 2021-06-30 18:05", a place without
// a name as "-".
QStringList placesTextLines(const std::vector<Place>& places, const QTimeZone& zone);
// The places as CSV (RFC 4180, see csvDocument()): name, latitude,
// longitude, visits, time spent, last visit (local date and time in zone),
// the nearest town and its country code (empty where no town is near).
QByteArray placesCsv(const std::vector<Place>& places, const QTimeZone& zone);

// The periods a timesheet adds up by: weeks Monday to Sunday, calendar
// months and years, all in the days of a time zone.
enum class By { Week, Month, Year };

// "week", "month", "year", as the command line and the settings name them.
QString byName(By by);
std::optional<By> byNamed(const QString& name);

// The first day of the period of by that holds day.
QDate periodStart(QDate day, By by);
// A period by its first day: "2021-W10" (its ISO week, of the ISO week's
// own year: 2020-W53 ends on 3 January 2021), "2021-03", "2021".
QString periodName(QDate first, By by);

// The time spent at one place in one period.
struct PeriodTime {
    QDate first;           // of the period
    size_t place = 0;      // an index of the places
    qsizetype visits = 0;  // visits in the period, wholly or in part
    qint64 spentMs = 0;
};

// The time spent at each place of places in each period of by in zone: a
// visit across the start of a period (the zone's midnight, summer time or
// not) is split there, so a place's periods add up to its spentMs. The
// periods in time order, within one the places in the order of places;
// a period where the car did not stand at a place has no row for it.
std::vector<PeriodTime> timeByPeriod(const std::vector<Place>& places, By by,
                                     const QTimeZone& zone);

// The command line's lines of those: "2021-W10  Home  52.520008,
// 13.404954  5 visits  61:20:00 spent", a place without a name as "-".
QStringList periodTextLines(const std::vector<Place>& places,
                            const std::vector<PeriodTime>& times, By by);
// As CSV: period, name, latitude, longitude, visits, time spent.
QByteArray periodCsv(const std::vector<Place>& places, const std::vector<PeriodTime>& times,
                     By by);

} // namespace places
