#pragma once

#include <QtGlobal>

#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace geo {

// A fix as the rule of glitch runs sees it: where, and when.
struct TrackPoint {
    double latitude = 0;
    double longitude = 0;
    qint64 stamp = std::numeric_limits<qint64>::min(); // that value: not known
};

// A receiver now and then reports fixes far off the track for a few
// seconds, a cached fix or one of a wrong almanac, then finds the car again:
// twenty fixes at latitude 0 turn a 5 km day into 10,725 km. Such a run is
// reached and left by hops no car makes, while the fixes around it agree.
//
// A hop no car makes: farther than glitchJumpMetres, which a receiver's
// scatter never reaches, even between tall buildings, and faster than
// maxPlausibleSpeedKmh, within glitchHopMs. Over a longer hop the phone was
// off, and where it comes back is taken as it is: a ferry, a flight or a car
// train leaves a gap.
inline constexpr double glitchJumpMetres = 1000;
inline constexpr qint64 glitchHopMs = 30 * 1000;
// A run of more fixes, or over more time, than this is no glitch: the car
// is where the fixes say (and the fixes held to decide stay few).
inline constexpr qsizetype maxGlitchRunFixes = 300;
inline constexpr qint64 maxGlitchRunMs = 5 * 60 * 1000;
// Where only one side of a jump is known, at the start or the end of the
// fixes, the other side must hold this many times its fixes to be the track.
inline constexpr qsizetype glitchEdgeRatio = 10;

// A hop no car makes: the run it starts or ends may be a glitch.
bool impossibleHop(const TrackPoint& from, const TrackPoint& to);
// Two fixes a car can join, whatever the time between them: the fixes
// around a run agree, also across a gap.
bool fixesAgree(const TrackPoint& a, const TrackPoint& b);

// Decides, fix by fix in the order walked, which fixes are glitch runs:
// - a run between two fixes that agree, reached and left by impossible
//   hops, is a glitch;
// - a run that grows past maxGlitchRunFixes or maxGlitchRunMs is the track:
//   the car got there (a real jump stays);
// - at the start of the fixes, of the runs that impossible hops part the
//   longest is the track and those before it glitches, when it holds
//   glitchEdgeRatio times their fixes; at the end, a run that jumped off and
//   never came back is a glitch when the track before it holds that many
//   times its fixes. Otherwise the fixes stand as they are.
// A fix whose stamp is not known hops nowhere impossible.
//
// The caller holds the fixes that add() does not keep at once, in order,
// and hands each on or leaves it out once its verdict is out (decided(),
// take()); at most maxGlitchRunFixes + 1 are held.
class GlitchRuns {
public:
    // The next fix. True when it is kept at once and nothing is held (the
    // common case: the caller hands it on as it is); otherwise the caller
    // holds it until take() gives its verdict.
    bool add(const TrackPoint& point);
    // No more fixes: every held fix gets its verdict.
    void finish();
    // The oldest held fix has its verdict.
    bool decided() const { return !held_.empty() && held_.front().verdict != Verdict::Open; }
    // The verdict of the oldest held fix, which is let go: true to keep it,
    // false for a glitch. Only when decided().
    bool take();
    qsizetype held() const { return qsizetype(held_.size()); }

private:
    enum class Verdict : unsigned char { Open, Keep, Glitch };
    struct Held {
        TrackPoint point;
        Verdict verdict = Verdict::Open;
    };
    // An open run: held fixes that hop from one to the next as a car can,
    // each numbered by its place in the fixes ever held.
    struct Run {
        std::vector<qint64> fixes;
        TrackPoint last;
    };

    // Finds the run the open fix continues, or the anchor, or opens a run.
    void place(qint64 fix);
    void keep(qint64 fix);
    void keepRun(size_t run);
    void dropRuns(size_t from);
    // The open runs can be no glitch as a whole: which one is the track.
    void decide();
    // Keeps run as the track, the runs before it being glitches (there are
    // none but where nothing was kept yet), and places the fixes of the
    // runs after it anew, behind it.
    void settle(size_t run);
    size_t longestRun() const;
    qsizetype openFixes() const;
    bool tooLong() const;
    Held& at(qint64 fix) { return held_[size_t(fix - first_)]; }

    std::deque<Held> held_;
    qint64 first_ = 0;      // the number of held_.front()
    std::vector<Run> runs_; // in the order of their fixes
    // The last fix kept, and how many fixes its stretch of the track holds
    // (counted up to a little past maxGlitchRunFixes).
    std::optional<TrackPoint> anchor_;
    qsizetype anchorFixes_ = 0;
};

} // namespace geo
