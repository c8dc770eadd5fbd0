#include "geo/glitchruns.h"

#include "geo/distance.h"
#include "geo/position.h"
#include "geo/units.h"

#include <algorithm>
#include <cmath>

namespace geo {

namespace {

constexpr qint64 unknownStamp = std::numeric_limits<qint64>::min();
constexpr double maxPlausibleSpeedMS = maxPlausibleSpeedKmh / kmhPerMetrePerSecond;

bool known(const TrackPoint& point)
{
    return point.stamp != unknownStamp;
}

// Milliseconds between two known stamps, whichever comes first: rows are
// walked in id order, and a stamp that goes back still tells the time.
double msBetween(const TrackPoint& a, const TrackPoint& b)
{
    return std::abs(double(b.stamp) - double(a.stamp));
}

// Plainly within glitchJumpMetres, told without trigonometry (the common
// case: a fix a second along a road). A haversine distance is at most the
// earth's radius times the hypotenuse of the differences in radians (see
// gap.cpp); the ten metres left dwarf every rounding.
bool plainlyNear(const TrackPoint& a, const TrackPoint& b)
{
    constexpr double pi = 3.141592653589793;
    constexpr double nearDegrees = (glitchJumpMetres - 10) / 6371000.0 * 180 / pi;
    const double dLat = b.latitude - a.latitude;
    const double dLon = b.longitude - a.longitude;
    return dLat * dLat + dLon * dLon < nearDegrees * nearDegrees;
}

// Farther than a receiver scatters, and than a car gets in ms milliseconds.
bool tooFar(const TrackPoint& a, const TrackPoint& b, double ms)
{
    if (plainlyNear(a, b))
        return false;
    const double metres = getDistance(a.latitude, a.longitude, b.latitude, b.longitude);
    return metres > glitchJumpMetres && metres * 1000.0 > maxPlausibleSpeedMS * ms;
}

} // namespace

bool impossibleHop(const TrackPoint& from, const TrackPoint& to)
{
    if (!known(from) || !known(to))
        return false;
    const double ms = msBetween(from, to);
    return ms <= double(glitchHopMs) && tooFar(from, to, ms);
}

bool fixesAgree(const TrackPoint& a, const TrackPoint& b)
{
    return !known(a) || !known(b) || !tooFar(a, b, msBetween(a, b));
}

bool GlitchRuns::add(const TrackPoint& point)
{
    if (held_.empty() && anchor_ && !impossibleHop(*anchor_, point)) {
        anchor_ = point;
        anchorFixes_ = std::min(anchorFixes_ + 1, maxGlitchRunFixes + 1);
        return true;
    }
    const qint64 fix = first_ + qint64(held_.size());
    held_.push_back({point, Verdict::Open});
    place(fix);
    while (!runs_.empty() && tooLong())
        decide();
    return false;
}

void GlitchRuns::finish()
{
    while (!runs_.empty()) {
        if (anchor_ && anchorFixes_ >= glitchEdgeRatio * openFixes())
            dropRuns(0); // off the track at the end, never back
        else
            decide();
    }
}

bool GlitchRuns::take()
{
    const bool kept = held_.front().verdict == Verdict::Keep;
    held_.pop_front();
    ++first_;
    return kept;
}

void GlitchRuns::decide()
{
    if (anchor_) {
        settle(0);
        return;
    }
    const size_t longest = longestRun();
    qsizetype before = 0;
    for (size_t r = 0; r < longest; ++r)
        before += qsizetype(runs_[r].fixes.size());
    settle(qsizetype(runs_[longest].fixes.size()) >= glitchEdgeRatio * before ? longest : 0);
}

void GlitchRuns::place(qint64 fix)
{
    const TrackPoint point = at(fix).point;
    if (runs_.empty()) {
        if (anchor_ && !impossibleHop(*anchor_, point))
            keep(fix);
        else
            runs_.push_back({{fix}, point});
        return;
    }
    Run& latest = runs_.back();
    if (!impossibleHop(latest.last, point)) {
        latest.fixes.push_back(fix);
        latest.last = point;
        return;
    }
    // Back where an earlier run was: the runs after it went off and came
    // back.
    for (size_t r = runs_.size() - 1; r-- > 0;) {
        if (fixesAgree(runs_[r].last, point)) {
            dropRuns(r + 1);
            runs_[r].fixes.push_back(fix);
            runs_[r].last = point;
            return;
        }
    }
    if (anchor_ && fixesAgree(*anchor_, point)) {
        dropRuns(0);
        keep(fix);
        return;
    }
    runs_.push_back({{fix}, point});
}

void GlitchRuns::keep(qint64 fix)
{
    Held& held = at(fix);
    held.verdict = Verdict::Keep;
    anchor_ = held.point;
    anchorFixes_ = std::min(anchorFixes_ + 1, maxGlitchRunFixes + 1);
}

void GlitchRuns::keepRun(size_t run)
{
    for (const qint64 fix : runs_[run].fixes)
        at(fix).verdict = Verdict::Keep;
    anchor_ = runs_[run].last;
    anchorFixes_ = std::min(qsizetype(runs_[run].fixes.size()), maxGlitchRunFixes + 1);
}

void GlitchRuns::dropRuns(size_t from)
{
    for (size_t r = from; r < runs_.size(); ++r) {
        for (const qint64 fix : runs_[r].fixes)
            at(fix).verdict = Verdict::Glitch;
    }
    runs_.resize(from);
}

void GlitchRuns::settle(size_t run)
{
    for (size_t r = 0; r < run; ++r) {
        for (const qint64 fix : runs_[r].fixes)
            at(fix).verdict = Verdict::Glitch;
    }
    keepRun(run);
    // A fix joins an earlier run only once the runs after that one are
    // gone, so the runs' fixes follow one another in order.
    std::vector<qint64> later;
    for (size_t r = run + 1; r < runs_.size(); ++r)
        later.insert(later.end(), runs_[r].fixes.begin(), runs_[r].fixes.end());
    runs_.clear();
    for (const qint64 fix : later)
        place(fix);
}

size_t GlitchRuns::longestRun() const
{
    size_t longest = 0;
    for (size_t r = 1; r < runs_.size(); ++r) {
        if (runs_[r].fixes.size() > runs_[longest].fixes.size())
            longest = r;
    }
    return longest;
}

qsizetype GlitchRuns::openFixes() const
{
    qsizetype open = 0;
    for (const Run& run : runs_)
        open += qsizetype(run.fixes.size());
    return open;
}

bool GlitchRuns::tooLong() const
{
    if (openFixes() > maxGlitchRunFixes)
        return true;
    const TrackPoint& first = held_[size_t(runs_.front().fixes.front() - first_)].point;
    const TrackPoint& last = runs_.back().last;
    return known(first) && known(last) && msBetween(first, last) > double(maxGlitchRunMs);
}

} // namespace geo
