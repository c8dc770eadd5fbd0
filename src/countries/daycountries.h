#pragma once

#include "countries/countries.h"

#include <QtGlobal>

#include <array>
#include <future>
#include <optional>
#include <vector>

// Which countries the car was in, fix by fix, and which of them count for a
// day: a road along a border, or a fix that strays across it, adds none.
namespace countries {

// A country counts for a day when the car spent this long in it, or drove
// this far there: a drive through a corner of a country is one, a wait at
// a border crossing is not.
inline constexpr qint64 countedStayMs = 5 * 60 * 1000;
inline constexpr double countedDriveM = 1000;
// The borders as shipped are drawn at about 1:10 million: along a river the
// line keeps a point every few kilometres and may lie most of a kilometre
// off (the east of Slubice falls in Germany). The car is taken to cross
// only where its fixes lie this far beyond the line, so a road along a
// border river, or a town on its bank, stays in the country it is in.
inline constexpr double borderMarginM = 1200;
// A point the borders put at sea but within this of a shore is on that
// shore: the coast as shipped cuts corners, and harbour towns (Menton,
// Bordighera) fall in the water.
inline constexpr double coastReachM = 2500;
// And only after this many such fixes in a row: one stray fix crosses
// nothing.
inline constexpr int crossingFixes = 2;
// Between fixes farther apart than this the phone slept: the time is in
// no country, the hop (a ferry, a car train) is no drive.
inline constexpr qint64 presenceGapMs = 5 * 60 * 1000;
// A hop at a driving pace counts as driven; slower ones are the scatter of
// a standing car (a parked phone reports up to 1 or 2 m/s).
inline constexpr double drivingSpeedMS = 2.5;

// Time and distance in one country.
struct Presence {
    int country = -1; // an index into Borders::all()
    qint64 ms = 0;
    double drivenM = 0;
};

// Follows the car from fix to fix and credits the time and the distance
// between two fixes to the country it is taken to be in.
class CountryTrack {
public:
    // With the borders shipped, read meanwhile on a thread of their own (the
    // first time): the fixes given before they are read wait for them, so
    // that a walk need not.
    CountryTrack();

    // Forgets the fixes before: the next one starts anew.
    void restart();
    // The next fix, in the order walked; the time and distance since the
    // fix before go to presences (the presences of the fix's day, which
    // stay where they are until flush()).
    void add(qint64 stamp, double latitude, double longitude, std::optional<double> speedMS,
             std::vector<Presence>& presences);
    // Every fix given is placed (waits for the borders if need be), and the
    // time near a border at the end goes to the country it was taken to be
    // in.
    void flush();

private:
    struct Waiting {
        qint64 stamp;
        double latitude;
        double longitude;
        std::optional<double> speedMS;
        std::vector<Presence>* presences;
    };
    void place(qint64 stamp, double latitude, double longitude, std::optional<double> speedMS,
               std::vector<Presence>& presences);
    static void credit(std::vector<Presence>& presences, int country, qint64 ms, double drivenM);
    // The time near a border that waited: in the country the car is in.
    void settle();
    // Time and distance of a day spent near a border before a fix told
    // which side the car was on.
    struct Undecided {
        std::vector<Presence>* presences;
        qint64 ms = 0;
        double drivenM = 0;
    };

    // The country of a point, when no other lies within borderMarginM of it
    // (-1 at sea, no land that near); nullopt near a border.
    std::optional<int> firmCountryAt(double latitude, double longitude, int country) const;
    int lookup(double latitude, double longitude);
    int coastCountry(double latitude, double longitude) const;
    static std::array<std::array<double, 2>, 8> probes(double latitude, double metres);

    const Borders* borders_ = nullptr; // once read
    std::shared_future<const Borders*> coming_;
    std::vector<Waiting> waiting_;
    bool started_ = false;
    qint64 lastStamp_ = 0;
    double lastLatitude_ = 0;
    double lastLongitude_ = 0;
    int current_ = -1;   // the country the car is taken to be in
    // Whether a fix since the start, or since the phone slept, lay firmly
    // in it: until then its time waits in undecided_.
    bool decided_ = true;
    std::vector<Undecided> undecided_;
    int candidate_ = -1; // the one the last fixes lay firmly in, if another
    int firmInCandidate_ = 0;
    bool speeds_ = false; // a fix reported a speed above 0
    double cosineLatitude_ = 1000; // the latitude cosine_ is of
    double cosine_ = 1;
    // The last point looked up, and its answer: a car keeps to a cell for
    // many fixes.
    double seenLatitude_ = 1000;
    double seenLongitude_ = 1000;
    int seenCountry_ = -1;
};

// What tells the borders shipped, and the rule above, from others: days
// kept with the countries other borders or another rule told are told anew.
quint64 bordersVersion();

// The countries of presences that count for a day, in the order given.
std::vector<Presence> countedPresences(const std::vector<Presence>& presences);

} // namespace countries
