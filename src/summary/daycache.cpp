/*
 * Keeps the figures of days in a cache entry per file and time zone, and reads from the track only
 * the days that changed. cachedDaysOf() lists the days with fixes from the indexes, takes over
 * kept figures whose slot digest still matches, walks the remaining days in runs and rewrites the
 * entries that are out of date. FileDaysKeeper::keep() writes the same kind of entry from days its
 * builder has gathered. encodeKeptDays() and decodeKeptDays() have to agree on the order of the
 * fields.
 */
#include "summary/daycache.h"

#include "store/cachebytes.h"
#include "store/cachefile.h"
#include "store/dayindex.h"
#include "store/indexcache.h"
#include "store/rangewalk.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <bit>
#include <optional>

#include "countries/daycountries.h"

namespace summary {

namespace {

constexpr char magic[8] = {'D', 'R', 'V', 'D', 'A', 'Y', 'F', 'G'};
// 2: the distance of a day is that of its trips. 3: the countries of each
// day, with the borders they were told by.
constexpr quint32 formatVersion = 3;
// The most bytes a file of kept days may take: a day takes about 50, and a
// century of days is far less; more is junk, not a reason to ask for memory.
constexpr qint64 largestEntry = qint64(16) << 20;

// The name of what is kept beside the index for the days of zone.
QString kindOf(const QTimeZone& zone)
{
    // A zone id such as "Europe/Berlin" holds a slash, so its hash serves in the name. The 16 hex
    // digits carry 64 bits of it; should two zones still share a name, the full id inside the
    // entry tells them apart.
    return QStringLiteral("days-")
           + QString::fromLatin1(
               QCryptographicHash::hash(zone.id(), QCryptographicHash::Sha256).toHex().left(16));
}

// One day that has fixes, and the files that hold them.
struct HeldDay {
    store::StampRange range;
    std::vector<size_t> files;
};

// The days of zone that the slots of the files' indexes fall in: one zone
// conversion a day, not a slot.
std::map<QDate, HeldDay> heldDays(const std::vector<const store::Database*>& files,
                                  const QTimeZone& zone)
{
    // keepsDays() has to be true first, as dayIndex() is dereferenced here without a check.
    std::map<QDate, HeldDay> held;
    for (size_t i = 0; i < files.size(); ++i) {
        store::StampRange day{1, 0};
        HeldDay* current = nullptr;
        for (const store::DayIndex::Slot& slot : files[i]->dayIndex()->slotTable()) {
            const qint64 stamp = slot.key * store::DayIndex::slotMs;
            // Slots of the day found last need no conversion; current is null until a day is found
            // and after a slot that counts for none.
            if (current && stamp >= day.from && stamp < day.to)
                continue;
            current = nullptr;
            // A stamp beyond the calendar counts for no day, as in the walk.
            const QDate date = QDateTime::fromMSecsSinceEpoch(stamp, zone).date();
            if (!date.isValid())
                continue;
            day = store::dateRange(date, date, zone);
            if (stamp < day.from || stamp >= day.to)
                continue;
            current = &held[date];
            current->range = day;
            // The files are visited in ascending order, so looking at the last entry is enough to
            // list a file once: a day with slots in files 0 and 1 gets {0, 1}.
            if (current->files.empty() || current->files.back() != i)
                current->files.push_back(i);
        }
    }
    return held;
}

// Whether the cache keeps the days of the files: it is on, and each file has
// an exact index with rowids kept in it.
bool keepsDays(const std::vector<const store::Database*>& files)
{
    return store::IndexCache::enabled() && !files.empty()
           && std::all_of(files.begin(), files.end(), [](const store::Database* file) {
                  const store::DayIndex* index = file->dayIndex();
                  return index && file->cacheGeneration() != 0 && index->exact()
                         && index->hasRowids();
              });
}

// The kept days of file in zone; none when there are none or they cannot
// be trusted (log says why).
std::map<QDate, KeptDay> readKept(const store::Database& file, const QString& path,
                                  const QTimeZone& zone, const geo::Log& log)
{
    std::map<QDate, KeptDay> days;
    QString why;
    if (store::CacheFile(path).take(
            largestEntry,
            [&](const QByteArray& bytes, QString& refused) {
                return decodeKeptDays(bytes, file.cacheGeneration(), zone, days, refused);
            },
            why))
        return days;
    // Nothing half read may remain: an empty map makes the caller read the days from the track.
    // Without a reason in why, nothing is logged.
    days.clear();
    if (!why.isEmpty() && log)
        log(QStringLiteral("Days of %1: the figures kept are not used (%2)").arg(file.path(), why));
    return days;
}

void writeDouble(store::CacheWriter& w, double value)
{
    // The bit pattern brings back exactly the same figure, with no rounding as through decimal
    // text.
    w.fixed(std::bit_cast<quint64>(value));
}

double readDouble(store::CacheReader& r)
{
    return std::bit_cast<double>(r.fixed());
}

} // namespace

bool keepsDays(const store::Source& source)
{
    return keepsDays(source.files());
}

QByteArray encodeKeptDays(quint64 generation, const QTimeZone& zone,
                          const std::map<QDate, KeptDay>& days)
{
    // The fields go out in the order decodeKeptDays() takes them in. A change to them needs a new
    // formatVersion, or entries written before would be read in the wrong layout.
    store::CacheWriter w;
    w.fixed(generation);
    const QByteArray id = zone.id();
    w.number(quint64(id.size()));
    w.bytes += id;
    w.fixed(countries::bordersVersion());
    w.number(days.size());
    qint64 julian = 0;
    for (const auto& [date, kept] : days) {
        const Day& day = kept.figures;
        // Dates are stored as the step from the day before, the first one from 0: Julian days
        // 2460000, 2460001 and 2460005 are written as 2460000, 1 and 4.
        w.signedNumber(date.toJulianDay() - julian);
        julian = date.toJulianDay();
        w.fixed(kept.slotsDigest);
        w.signedNumber(day.fixes);
        writeDouble(w, day.distanceM);
        writeDouble(w, day.topSpeedMS);
        w.signedNumber(day.trips);
        w.signedNumber(day.drivingMs);
        writeDouble(w, day.longestTripM);
        w.number(day.countries.size());
        for (const DayCountry& country : day.countries) {
            const QByteArray code = country.code.toUtf8();
            w.number(quint64(code.size()));
            w.bytes += code;
            w.signedNumber(country.ms);
            writeDouble(w, country.drivenM);
        }
    }
    return store::framedCacheBytes(QByteArrayView(magic, sizeof magic), formatVersion, w.bytes);
}

bool decodeKeptDays(const QByteArray& bytes, quint64 generation, const QTimeZone& zone,
                    std::map<QDate, KeptDay>& days, QString& why)
{
    // Gives the whole entry or nothing: days is filled only when true is returned, and why tells
    // the reason otherwise.
    days.clear();
    QByteArrayView payload;
    if (!store::companionPayload(bytes, QByteArrayView(magic, sizeof magic), formatVersion,
                                 generation, payload, why))
        return false;
    store::CacheReader r(payload);
    const QByteArray id = r.take(r.number());
    // One check covers both the length and the bytes taken with it.
    if (!r.ok()) {
        why = QStringLiteral("the entry is damaged");
        return false;
    }
    if (id != zone.id()) {
        why = QStringLiteral("the entry is of another time zone");
        return false;
    }
    // Other borders could put the same fixes in other countries, so the kept figures do not
    // outlast them.
    if (r.fixed() != countries::bordersVersion() || !r.ok()) {
        why = QStringLiteral("the entry is of other borders");
        return false;
    }
    const quint64 count = r.number();
    // A day takes 30 bytes at least.
    bool sane = r.ok() && count <= quint64(r.left() / 30);
    qint64 julian = 0;
    for (quint64 i = 0; sane && i < count; ++i) {
        julian += r.signedNumber();
        const QDate date = QDate::fromJulianDay(julian);
        KeptDay kept;
        kept.slotsDigest = r.fixed();
        Day& day = kept.figures;
        day.day = date;
        day.fixes = r.signedNumber();
        day.distanceM = readDouble(r);
        day.topSpeedMS = readDouble(r);
        day.trips = int(r.signedNumber());
        day.drivingMs = r.signedNumber();
        day.longestTripM = readDouble(r);
        const quint64 countryCount = r.number();
        // The same bound for the countries, at 10 bytes each: 45 bytes left allow 4 at most.
        sane = r.ok() && countryCount <= quint64(r.left() / 10);
        for (quint64 c = 0; sane && c < countryCount; ++c) {
            DayCountry country;
            const quint64 length = r.number();
            sane = r.ok() && length <= 8;
            if (!sane)
                break;
            country.code = QString::fromUtf8(r.take(qsizetype(length)));
            country.ms = r.signedNumber();
            country.drivenM = readDouble(r);
            sane = r.ok();
            day.countries.push_back(country);
        }
        // Dates must rise strictly, so a step of 0 or less is damage. This order also makes the
        // end of the map the right hint for the insertion.
        sane = sane && r.ok() && date.isValid() && (days.empty() || days.rbegin()->first < date)
               && day.fixes >= 0 && day.trips >= 0;
        if (sane)
            days.emplace_hint(days.end(), date, kept);
    }
    // Bytes left over count as damage too, even when the days before them read well.
    if (!sane || !r.atEnd()) {
        days.clear();
        why = QStringLiteral("the entry is damaged");
        return false;
    }
    return true;
}

FileDaysKeeper::FileDaysKeeper(const store::Source& source, size_t file, const QTimeZone& zone,
                               geo::Log log)
    : source_(source)
    , file_(file)
    , zone_(zone)
    , log_(std::move(log))
    , builder_(store::wholeHistory(), zone)
{
}

// Takes the days out of builder_, so the walk that feeds it has to be finished.
void FileDaysKeeper::keep()
{
    const std::vector<const store::Database*>& files = source_.files();
    if (!keepsDays(files))
        return;
    const store::Database& file = *files[file_];
    const std::map<QDate, HeldDay> held = heldDays(files, zone_);
    std::map<QDate, KeptDay> keep;
    const std::vector<Day> days = builder_.take();
    // The first day of a later file is passed over: cachedDaysOf() reads a run together with the
    // day before it, and here that day may lie in an earlier file. The day is then read there
    // instead.
    for (size_t d = file_ > 0 ? 1 : 0; d < days.size(); ++d) {
        const Day& figures = days[d];
        const auto day = held.find(figures.day);
        // A day that another file holds too would be kept with just a part of its fixes.
        if (day != held.end() && day->second.files == std::vector<size_t>{file_})
            keep.emplace_hint(keep.end(), figures.day,
                              KeptDay{file.dayIndex()->slotsDigest(day->second.range), figures});
    }
    QString why;
    // A failed write costs no figures, just another read of these days later.
    if (!store::CacheFile(store::IndexCache::companionPath(file.realFile(), kindOf(zone_)))
             .write(encodeKeptDays(file.cacheGeneration(), zone_, keep), why)
        && log_)
        log_(QStringLiteral("Days of %1: not kept in the cache: %2").arg(file.path(), why));
}

std::vector<Day> cachedDaysOf(const store::Source& source, const QTimeZone& zone,
                              const geo::Log& log)
{
    const std::vector<const store::Database*>& files = source.files();
    if (!keepsDays(files))
        return daysOf(source, zone, std::nullopt, log);

    const std::map<QDate, HeldDay> held = heldDays(files, zone);
    std::vector<QString> paths;
    std::vector<std::map<QDate, KeptDay>> kept;
    for (const store::Database* file : files) {
        paths.push_back(store::IndexCache::companionPath(file->realFile(), kindOf(zone)));
        kept.push_back(readKept(*file, paths.back(), zone, log));
    }

    // The days whose figures are kept as the file holds them now; a day of
    // two files (New Year in another zone than the phone's) is read always.
    std::map<QDate, Day> known;
    std::map<QDate, quint64> digests; // of the days of one file
    for (const auto& [date, day] : held) {
        // A day of several files gets no digest and does not enter known here, so it falls into a
        // run below.
        if (day.files.size() != 1)
            continue;
        const size_t file = day.files.front();
        const quint64 digest = files[file]->dayIndex()->slotsDigest(day.range);
        digests[date] = digest;
        const auto it = kept[file].find(date);
        // An equal digest means the index describes the day's slots as it did when the figures
        // were kept.
        if (it != kept[file].end() && it->second.slotsDigest == digest)
            known[date] = it->second.figures;
    }
    // Counted before the runs below add their days to known.
    const qsizetype fromCache = qsizetype(known.size());

    // Each run of days to read, with the day before it: the glitch filter
    // then knows the fixes before the run, as in a walk of everything.
    std::vector<bool> changed(files.size(), false);
    std::optional<QDate> before;
    for (auto day = held.begin(); day != held.end();) {
        if (known.count(day->first)) {
            before = day->first;
            ++day;
            continue;
        }
        auto last = day;
        // A run goes on to the next known day. With fixes on 1 to 6 May and 1, 2 and 5 May known,
        // the runs are 3 to 4 May, walked from 2 May, and 6 May, walked from 5 May.
        while (std::next(last) != held.end() && !known.count(std::next(last)->first))
            ++last;
        const QDate first = day->first;
        // before is the previous day with fixes, not the previous date: after a gap from 1 to 9
        // May, a run starting on the 9th is walked from the 1st. The first day with fixes has none
        // before it and starts the range itself.
        const store::StampRange range =
            store::dateRange(before.value_or(first), last->first, zone);
        DaysBuilder builder(range, zone);
        store::walkRange(source, range, {&builder}, {.log = log, .logQueries = true});
        for (const Day& figures : builder.take()) {
            // The day walked ahead of the run is dropped: its own figures were built without the
            // fixes before it, and known has it already.
            if (figures.day >= first && figures.day <= last->first)
                known[figures.day] = figures;
        }
        // The files of the days read need new entries. A file that shares a day with another is
        // marked on each call, since such a day is in a run each time.
        for (auto read = day; read != std::next(last); ++read) {
            for (const size_t file : read->second.files)
                changed[file] = true;
        }
        before = last->first;
        day = std::next(last);
    }
    if (log)
        log(QStringLiteral("Days of the summary: %1 from the cache, %2 read")
                .arg(fromCache)
                .arg(qsizetype(known.size()) - fromCache));

    for (size_t file = 0; file < files.size(); ++file) {
        std::map<QDate, KeptDay> keep;
        for (const auto& [date, day] : held) {
            const auto figures = known.find(date);
            // Days of one file were given a digest above, so digests[date] finds an existing one
            // here.
            if (day.files.size() == 1 && day.files.front() == file && figures != known.end())
                keep.emplace_hint(keep.end(), date, KeptDay{digests[date], figures->second});
        }
        // With no day read, the days to keep all came from the entry, so a differing size means it
        // holds days the file no longer has: 10 kept and 9 still held calls for a rewrite.
        if (!changed[file] && keep.size() == kept[file].size())
            continue;
        QString why;
        if (!store::CacheFile(paths[file]).write(
                encodeKeptDays(files[file]->cacheGeneration(), zone, keep), why)
            && log)
            log(QStringLiteral("Days of %1: not kept in the cache: %2")
                    .arg(files[file]->path(), why));
    }

    std::vector<Day> days;
    // begin() and rbegin() below need at least one day.
    if (held.empty())
        return days;
    // Fills the gaps so that the dates run on without a break: fixes on 1 and 4 May give four
    // days, with zeros on the 2nd and 3rd.
    for (QDate date = held.begin()->first; date <= held.rbegin()->first; date = date.addDays(1)) {
        const auto figures = known.find(date);
        days.push_back(figures != known.end() ? figures->second
                                              : Day{date, 0, 0, 0, 0, 0, 0, {}});
    }
    return withoutEmptyEnds(std::move(days));
}

} // namespace summary
