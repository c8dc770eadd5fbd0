#include "countries/daycountries.h"

#include "geo/distance.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace countries {

namespace {

// The borders shipped, read once on a thread of their own.
std::shared_future<const Borders*> shippedBorders()
{
    static const std::shared_future<const Borders*> borders =
        std::async(std::launch::async, [] { return &Borders::shipped(); }).share();
    return borders;
}

} // namespace

CountryTrack::CountryTrack()
    : coming_(shippedBorders())
{
}

void CountryTrack::add(qint64 stamp, double latitude, double longitude,
                       std::optional<double> speedMS, std::vector<Presence>& presences)
{
    if (!borders_) {
        // Now and then a look whether they have come.
        if (waiting_.size() % 4096 != 0
            || coming_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            waiting_.push_back({stamp, latitude, longitude, speedMS, &presences});
            return;
        }
        flush();
    }
    place(stamp, latitude, longitude, speedMS, presences);
}

void CountryTrack::flush()
{
    if (!borders_)
        borders_ = coming_.get();
    for (const Waiting& fix : waiting_)
        place(fix.stamp, fix.latitude, fix.longitude, fix.speedMS, *fix.presences);
    waiting_.clear();
    waiting_.shrink_to_fit();
    settle();
}

void CountryTrack::restart()
{
    waiting_.clear();
    undecided_.clear();
    decided_ = true;
    started_ = false;
    current_ = -1;
    candidate_ = -1;
    firmInCandidate_ = 0;
    speeds_ = false;
}

int CountryTrack::lookup(double latitude, double longitude)
{
    if (latitude != seenLatitude_ || longitude != seenLongitude_) {
        seenLatitude_ = latitude;
        seenLongitude_ = longitude;
        seenCountry_ = borders_->countryAt(latitude, longitude);
        if (seenCountry_ < 0)
            seenCountry_ = coastCountry(latitude, longitude);
    }
    return seenCountry_;
}

int CountryTrack::coastCountry(double latitude, double longitude) const
{
    // The coast as shipped cuts corners too: a harbour town may lie in the
    // water. A car there is in the country most of the shore round it is
    // of, the nearer ring first; at sea, or between two shores alike, in
    // none.
    for (const double reach : {coastReachM / 8, coastReachM / 2, coastReachM}) {
        std::array<std::pair<int, int>, 8> counts{}; // country, probes
        size_t kinds = 0;
        for (const auto& step : probes(latitude, reach)) {
            const int there = borders_->countryAt(std::clamp(latitude + step[0], -90.0, 90.0),
                                                  longitude + step[1]);
            if (there < 0)
                continue;
            size_t k = 0;
            while (k < kinds && counts[k].first != there)
                ++k;
            if (k == kinds)
                counts[kinds++] = {there, 0};
            ++counts[k].second;
        }
        int best = -1;
        int most = 0;
        bool tie = false;
        for (size_t k = 0; k < kinds; ++k) {
            if (counts[k].second > most) {
                best = counts[k].first;
                most = counts[k].second;
                tie = false;
            } else if (counts[k].second == most) {
                tie = true;
            }
        }
        if (best >= 0)
            return tie ? -1 : best;
    }
    return -1;
}

std::array<std::array<double, 2>, 8> CountryTrack::probes(double latitude, double metres)
{
    // The points that far on the four sides, and between them: north and
    // east offsets in degrees.
    const double up = metres / geo::metresPerDegree;
    const double cosine = std::max(0.01, std::cos(latitude * std::numbers::pi / 180));
    const double across = up / cosine;
    const double diagonal = 0.7071;
    return {{{up, 0},
             {-up, 0},
             {0, across},
             {0, -across},
             {up * diagonal, across * diagonal},
             {up * diagonal, -across * diagonal},
             {-up * diagonal, across * diagonal},
             {-up * diagonal, -across * diagonal}}};
}

std::optional<int> CountryTrack::firmCountryAt(double latitude, double longitude,
                                               int country) const
{
    // The points the margin away on the four sides, and between them: none
    // in another country, or the line is too near to tell. The sea claims
    // no car: a coast road is in its country however near the water.
    const auto steps = probes(latitude, borderMarginM);
    for (const auto& step : steps) {
        const double north = std::clamp(latitude + step[0], -90.0, 90.0);
        const int there = borders_->countryAt(north, longitude + step[1]);
        if (there != country && there >= 0)
            return std::nullopt;
    }
    return country;
}

void CountryTrack::place(qint64 stamp, double latitude, double longitude,
                         std::optional<double> speedMS, std::vector<Presence>& presences)
{
    const int here = lookup(latitude, longitude);
    if (speedMS && *speedMS > 0)
        speeds_ = true;
    const qint64 ms = stamp - lastStamp_;
    // The first fix, and the first after the phone slept (the car may have
    // crossed on a ferry or a car train meanwhile): where it is, as it is,
    // but near a border only until a fix tells that side from the other.
    if (!started_ || ms > presenceGapMs || ms < 0) {
        settle();
        started_ = true;
        current_ = here;
        candidate_ = -1;
        firmInCandidate_ = 0;
        decided_ = firmCountryAt(latitude, longitude, here).has_value();
    } else {
        // The hop on the plane of the place: a second's hop or a minute's is
        // short enough for it, and it costs no trigonometry but a cosine
        // now and then.
        if (std::abs(latitude - cosineLatitude_) > 0.05) {
            cosineLatitude_ = latitude;
            cosine_ = std::cos(latitude * std::numbers::pi / 180);
        }
        const double north = (latitude - lastLatitude_) * geo::metresPerDegree;
        const double east =
            geo::longitudeOffset(longitude, lastLongitude_) * geo::metresPerDegree * cosine_;
        const double metres = std::sqrt(north * north + east * east);
        if (here == current_ && decided_) {
            candidate_ = -1;
            firmInCandidate_ = 0;
        } else if (const std::optional<int> firm = firmCountryAt(latitude, longitude, here)) {
            firmInCandidate_ = candidate_ == *firm ? firmInCandidate_ + 1 : 1;
            candidate_ = *firm;
            if (firmInCandidate_ >= crossingFixes) {
                current_ = candidate_;
                candidate_ = -1;
                firmInCandidate_ = 0;
                // The time near the border before: in the country the car
                // turned out to be in.
                settle();
            }
        } else {
            candidate_ = -1;
            firmInCandidate_ = 0;
        }
        if (ms > 0) {
            // The pace: the speed the fix reports; in a file without speeds,
            // the hop's own.
            const double pace = speeds_ ? speedMS.value_or(0) : metres * 1000.0 / double(ms);
            const double driven = pace >= drivingSpeedMS ? metres : 0;
            if (decided_) {
                credit(presences, current_, ms, driven);
            } else {
                auto day = std::find_if(undecided_.begin(), undecided_.end(),
                                        [&](const Undecided& u) { return u.presences == &presences; });
                if (day == undecided_.end())
                    day = undecided_.insert(undecided_.end(), Undecided{&presences});
                day->ms += ms;
                day->drivenM += driven;
            }
        }
    }
    lastStamp_ = stamp;
    lastLatitude_ = latitude;
    lastLongitude_ = longitude;
}

void CountryTrack::credit(std::vector<Presence>& presences, int country, qint64 ms,
                          double drivenM)
{
    if (country < 0)
        return;
    auto presence = std::find_if(presences.begin(), presences.end(),
                                 [country](const Presence& p) { return p.country == country; });
    if (presence == presences.end())
        presence = presences.insert(presences.end(), Presence{country});
    presence->ms += ms;
    presence->drivenM += drivenM;
}

void CountryTrack::settle()
{
    for (const Undecided& day : undecided_)
        credit(*day.presences, current_, day.ms, day.drivenM);
    undecided_.clear();
    decided_ = true;
}

quint64 bordersVersion()
{
    // The rule's own number, raised whenever it tells a day otherwise.
    constexpr quint64 rule = 3;
    return QByteArray(DROVANTA_BORDERS_DIGEST).left(16).toULongLong(nullptr, 16) ^ rule;
}

std::vector<Presence> countedPresences(const std::vector<Presence>& presences)
{
    std::vector<Presence> counted;
    for (const Presence& presence : presences) {
        if (presence.ms >= countedStayMs || presence.drivenM >= countedDriveM)
            counted.push_back(presence);
    }
    return counted;
}

} // namespace countries
