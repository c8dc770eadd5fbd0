#pragma once

#include "geo/log.h"
#include "store/source.h"
#include "summary/summary.h"

#include <QByteArray>
#include <QDate>
#include <QTimeZone>

#include <map>
#include <vector>

namespace store {
class DayIndex;
}

namespace summary {

// The figures of each day as the cache keeps them beside a track file's day
// index, one file per time zone: a day's figures are a function of that
// day's rows alone, so they hold while the index has the same generation
// (no pass over the whole file built it anew) and the day's slots are the
// same (no row was added to the day since). A file that grew has its new
// days, and the last day it had, read again; the rest comes from the cache.
struct KeptDay {
    quint64 slotsDigest = 0; // DayIndex::slotsDigest() of the day when its figures were made
    Day figures;
};

// The bytes of the kept days of a file whose index has generation, in zone,
// and back. decodeKeptDays() is false, and why, for bytes of another format
// version, cut short, damaged, of another generation or zone.
QByteArray encodeKeptDays(quint64 generation, const QTimeZone& zone,
                          const std::map<QDate, KeptDay>& days);
bool decodeKeptDays(const QByteArray& bytes, quint64 generation, const QTimeZone& zone,
                    std::map<QDate, KeptDay>& days, QString& why);

// The figures of the days of one file of source, made in a walk of that
// file alone (the history map's, so that the summary reads no row after
// it), kept as cachedDaysOf() keeps them: every day the file holds alone
// but, after the first file, its first day, where a walk of everything
// would carry the fixes of the file before into the glitch filter and the
// trips. Nothing is kept where cachedDaysOf() keeps nothing.
class FileDaysKeeper final : public store::TimedFixConsumer {
public:
    FileDaysKeeper(const store::Source& source, size_t file, const QTimeZone& zone,
                   geo::Log log = {});

    void restart() override { builder_.restart(); }
    void add(const store::TimedFix& fix) override { builder_.add(fix); }
    void finish() override { builder_.finish(); }

    // Writes them to the cache, once the walk ended well.
    void keep();

private:
    const store::Source& source_;
    size_t file_;
    QTimeZone zone_;
    geo::Log log_;
    DaysBuilder builder_;
};

// Whether the cache keeps the days of source's files: it is on, and each
// file has an exact index with rowids.
bool keepsDays(const store::Source& source);

// Every day of source from its first fix to its last in the days of zone:
// what daysOf() gives, the days' figures taken from the cache where it
// keeps them for the file as it is, the other days read by walks over them
// only (and the day before each run of them, so that the GPS glitches are
// told as the whole history's walk tells them), then kept. Without the cache
// (off, or a file of source without a generation), daysOf() itself. Throws
// store::Error as daysOf() does.
std::vector<Day> cachedDaysOf(const store::Source& source, const QTimeZone& zone,
                              const geo::Log& log = {});

} // namespace summary
