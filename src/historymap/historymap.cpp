/*
 * Works out for each track file of a source which cells its fixes fall in, in which minutes, and
 * on which trips, and keeps that on disk so that later calls can skip the walk. A walk feeds
 * FileMapBuilder fix by fix, and take() sorts and counts what was gathered. The result is stored
 * as two entries, the map and its finest cells, tied together by index generation, rows and
 * highest rowid. historyMapOf() drives it: it reads kept maps on threads, uses them as they are,
 * extends them from their resume point or walks the file, writes back cells before map, and joins
 * the cell lists into one grid.
 */
#include "historymap/historymap.h"

#include "historymap/growth.h"

#include "geo/distance.h"
#include "store/cachebytes.h"
#include "store/cachefile.h"
#include "store/dayindex.h"
#include "store/indexcache.h"
#include "store/readerthread.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace historymap {

namespace {

constexpr char magic[8] = {'D', 'R', 'V', 'H', 'M', 'A', 'P', '1'};
// 6: the cells are kept in a file of their own, the visits' index last with
// its length, so that the places can pass it by. 7: where a walk takes up
// the file again once it grew.
constexpr quint32 formatVersion = 7;
// Tells the map's entry from the cells' entry when the companion path of a track file is asked
// for, so the two must differ.
const QString kind = QStringLiteral("grid");
// The finest cells of a file, kept beside its map as they are in memory, so
// that a tile reads the few it needs.
const QString cellsKind = QStringLiteral("cells");
constexpr char cellsMagic[8] = {'D', 'R', 'V', 'C', 'E', 'L', 'L', 'S'};
// Counted apart from formatVersion: raise it when the layout written by encodeCells() changes,
// since keptCells() reads the header at fixed offsets.
constexpr quint32 cellsVersion = 1;
// Magic, version, a word of nothing, generation, rows, highest rowid, cells.
constexpr qint64 cellsHeader = 8 + 4 + 4 + 8 + 8 + 8 + 8;
constexpr qint64 cellBytes = 12; // key and count, little-endian

constexpr double pi = 3.141592653589793;
using geo::metresPerDegree;

// The cells of level that a box of latitudes and longitudes (west may be
// east of east: across the date line) touches, by column and row ranges.
template <typename Visit>
void forCellsOfBox(double south, double north, double west, double east, int level, Visit visit)
{
    // Rows are numbered from the north down, so the northern edge gives the first row and the
    // southern edge the last.
    const quint32 top = cellAt(north, 0, level).y;
    const quint32 bottom = cellAt(south, 0, level).y;
    const quint32 last = quint32((quint64(1) << level) - 1);
    const auto columns = [&](double from, double to) {
        const quint32 first = cellAt(0, from, level).x;
        // An eastern edge at 180 means the last column, 65535 at level 16; it is not left to
        // cellAt(), as 180 and -180 are the same meridian.
        const quint32 end = to >= 180 ? last : cellAt(0, to, level).x;
        for (quint32 y = top; y <= bottom; ++y) {
            for (quint32 x = first; x <= end; ++x)
                visit(CellXY{x, y});
        }
    };
    // Across the date line the box falls into two runs: from 179.9 to -179.9 visits 179.9 to 180
    // first, then -180 to -179.9.
    if (west <= east) {
        columns(west, east);
    } else {
        columns(west, 180);
        columns(-180, east);
    }
}

} // namespace

// Packs the pairs into three flat arrays. (5,10), (5,11), (9,10) become cells_ {5, 9}, starts_ {0,
// 2, 3} and slots_ {10, 11, 10}. Pairs out of order would list a cell twice and break the binary
// search in minutesNear().
Where::Where(const std::vector<std::pair<quint64, qint64>>& pairs)
{
    for (const auto& [cell, slot] : pairs) {
        if (cells_.empty() || cells_.back() != cell) {
            cells_.push_back(cell);
            starts_.push_back(quint32(slots_.size()));
        }
        slots_.push_back(slot);
    }
    // The closing offset lets the last cell be read as starts_[c] to starts_[c + 1] like the
    // others.
    starts_.push_back(quint32(slots_.size()));
}

// Undoes the constructor: the pairs come back in the order they were given. A default-made Where
// has no starts_ at all, which is fine as the loop runs over cells_.
std::vector<std::pair<quint64, qint64>> Where::pairs() const
{
    std::vector<std::pair<quint64, qint64>> all;
    all.reserve(slots_.size());
    for (size_t c = 0; c < cells_.size(); ++c) {
        for (quint32 i = starts_[c]; i < starts_[c + 1]; ++i)
            all.emplace_back(cells_[c], slots_[i]);
    }
    return all;
}

// Turns the circle into a box of degrees, looks up each cell the box touches and merges their
// minutes. The answer is coarse: a minute found only says that a fix lay in a touched cell, so the
// caller still has to measure the distance of the fixes themselves.
std::vector<qint64> Where::minutesNear(double latitude, double longitude, double radiusM) const
{
    std::vector<qint64> found;
    if (cells_.empty())
        return found;
    // The box round the circle, a little larger: a fix within radiusM lies
    // inside it whatever the rounding.
    const double reach = radiusM * 1.01 / metresPerDegree + 1e-6;
    const double south = std::max(-90.0, latitude - reach);
    const double north = std::min(90.0, latitude + reach);
    // A degree of longitude is shortest at the edge farthest from the equator, so that edge
    // decides how wide the box must be. With a reach of 0.003 degrees at latitude 60 the box
    // extends about 0.006 degrees to each side.
    const double widest = std::max(std::abs(south), std::abs(north));
    const double cosine = std::cos(widest * pi / 180);
    double west = -180, east = 180;
    // Near a pole the circle may span any longitude and the division by the cosine runs away; the
    // box then keeps the full width of -180 to 180.
    if (north < 90 && south > -90 && cosine > 1e-6 && reach / cosine < 180) {
        const double across = reach / cosine;
        west = longitude - across;
        east = longitude + across;
        // An edge past the date line is wrapped: 179.999 with 0.003 across gives west 179.996 and
        // east -179.998. West is then greater than east, which forCellsOfBox() takes as a box in
        // two runs.
        if (west < -180)
            west += 360;
        if (east > 180)
            east -= 360;
    }
    const auto add = [&](CellXY cell) {
        // Most cells of the map were never visited and are not listed; lower_bound then lands on a
        // neighbour or the end, hence the check for equality.
        const auto at = std::lower_bound(cells_.begin(), cells_.end(), keyOf(cell));
        if (at == cells_.end() || *at != keyOf(cell))
            return;
        const size_t c = size_t(at - cells_.begin());
        found.insert(found.end(), slots_.begin() + starts_[c], slots_.begin() + starts_[c + 1]);
    };
    forCellsOfBox(south, north, west, east, whereLevel, add);
    // Each cell's minutes are in order, but the cells' runs are simply appended, and a minute in
    // which the car crossed a border stands in several cells.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Counts capacity rather than size, so spare room the vectors hold is included.
qsizetype Where::memoryBytes() const
{
    return qsizetype(cells_.capacity() * sizeof(quint64) + starts_.capacity() * sizeof(quint32)
                     + slots_.capacity() * sizeof(qint64));
}

// Notes one key a fix, repeats included; the counting waits for take().
void CellCounter::add(const store::Fix& fix)
{
    keys_.push_back(keyOf(cellAt(fix.latitude, fix.longitude, finestLevel)));
}

Grid CellCounter::take()
{
    return Grid(countCells(std::move(keys_)));
}

// Forgets what was gathered so that a walk can begin again from its first fix. The parts asked for
// stay as they were; a new field that add() changes must be reset here too.
void FileMapBuilder::restart()
{
    keys_.clear();
    pairs_.clear();
    trips_.clear();
    splitter_.restart();
    hasFixes_ = false;
    firstFix_ = {};
    lastStamp_ = 0;
    positions_ = 0;
    resumable_ = false;
    resumeStamp_ = 0;
    positionsBefore_ = 0;
    keysBefore_ = 0;
}

// Takes the fixes in time order: the gap test, the resume point and the dropping of repeated pairs
// all compare a fix with the one just before it.
void FileMapBuilder::add(const store::TimedFix& fix)
{
    // After a recording gap the phone slept: the trips start afresh, and
    // so can a walk of the file grown since.
    if (hasFixes_ && fix.stamp - lastStamp_ >= trips::Thresholds::recordingGapMs) {
        // Each later gap overwrites these marks, so the last gap of the file wins. They are taken
        // before this fix is counted: it is the first one after the gap and belongs to what a
        // resumed walk reads again.
        resumable_ = true;
        resumeStamp_ = fix.stamp;
        positionsBefore_ = positions_;
        keysBefore_ = keys_.size();
    }
    ++positions_;
    if (parts_.grid || parts_.where) {
        const quint64 key = keyOf(cellAt(fix.latitude, fix.longitude, finestLevel));
        if (parts_.grid)
            keys_.push_back(key);
        // The car keeps to a cell for many fixes of a minute: each pair once
        // in a row.
        const std::pair<quint64, qint64> pair{key >> (2 * (finestLevel - whereLevel)),
                                              store::floorDiv(fix.stamp, whereMinuteMs)};
        // Only repeats in a row are caught here; a car that leaves a cell and returns within the
        // minute adds the pair again, and take() removes it.
        if (parts_.where && (pairs_.empty() || pairs_.back() != pair))
            pairs_.push_back(pair);
    }
    splitter_.add(fix);
    if (!hasFixes_) {
        hasFixes_ = true;
        firstFix_ = {fix.stamp, fix.latitude, fix.longitude};
    }
    lastStamp_ = fix.stamp;
}

void FileMapBuilder::finish()
{
    splitter_.finish();
}

// Call once, after finish(): it moves the gathered data out. The count, rows and highest rowid are
// left for historyMapOf() to fill in, as the builder sees fixes only.
FileMap FileMapBuilder::take()
{
    FileMap map;
    // Only in the later half is it worth keeping: a walk from further back
    // costs nearly what a walk of the whole file does.
    if (resumable_ && parts_.grid && positions_ - positionsBefore_ <= positions_ / 2) {
        // With 1000 fixes and the last gap after 700, the remaining 300 are within the half and
        // the point is kept; after 400, the remaining 600 are too many. Without the grid there are
        // no keys to count from it.
        FileMap::Resume resume;
        resume.stamp = resumeStamp_;
        // Only the fixes before the point are known here; its rows and glitches are not set, and
        // historyMapOf() hands the map to confirmResume() before keeping it.
        resume.before.positions = positionsBefore_;
        // Must be counted before keys_ is moved away below. There is one key a fix, so keysBefore_
        // is the index of the first key after the gap.
        resume.after = countCells(std::vector<quint64>(keys_.begin() + qsizetype(keysBefore_),
                                                       keys_.end()));
        map.resume = std::move(resume);
    }
    map.cells = countCells(std::move(keys_));
    // The pairs were gathered by time, while Where needs them by cell, then minute, each once.
    std::sort(pairs_.begin(), pairs_.end());
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
    map.where = Where(pairs_);
    pairs_.clear();
    map.trips = splitter_.take().trips;
    map.hasFixes = hasFixes_;
    map.firstFix = firstFix_;
    map.lastStamp = lastStamp_;
    return map;
}

// Writes the fields in exactly the order decodeFileMap() reads them; a change to either needs the
// same in the other and a higher formatVersion. The generation comes first, where it is checked
// before the rest is decoded.
QByteArray encodeFileMap(const FileMap& map, quint64 generation)
{
    store::CacheWriter w;
    w.fixed(generation);
    w.signedNumber(map.rows);
    w.signedNumber(map.highestRowid);
    w.signedNumber(map.count.rows);
    w.signedNumber(map.count.positions);
    w.signedNumber(map.count.glitches.count);
    // Writing how many kinds of fault there are lets a reader with another number of them refuse
    // the entry instead of reading the following fields shifted.
    w.number(map.count.glitches.byFault.size());
    for (const qsizetype faults : map.count.glitches.byFault)
        w.signedNumber(faults);
    w.number(map.trips.size());
    qint64 stamp = 0;
    for (const trips::Trip& trip : map.trips) {
        for (const trips::Point& point : {trip.start, trip.end}) {
            // Stamps are written as steps from the one before, across trips too: a trip from 1000
            // to 5000 and the next starting at 9000 give 1000, 4000, 4000.
            w.signedNumber(point.stamp - stamp);
            stamp = point.stamp;
            // The bits of the double are stored, so a position comes back exactly.
            w.fixed(std::bit_cast<quint64>(point.latitude));
            w.fixed(std::bit_cast<quint64>(point.longitude));
        }
        w.signedNumber(trip.movingMs);
    }
    w.number(map.hasFixes ? 1 : 0);
    if (map.hasFixes) {
        w.signedNumber(map.firstFix.stamp);
        w.fixed(std::bit_cast<quint64>(map.firstFix.latitude));
        w.fixed(std::bit_cast<quint64>(map.firstFix.longitude));
        w.signedNumber(map.lastStamp);
    }
    w.number(map.resume ? 1 : 0);
    if (map.resume) {
        const FileMap::Resume& resume = *map.resume;
        w.signedNumber(resume.stamp);
        w.signedNumber(resume.before.rows);
        w.signedNumber(resume.before.positions);
        w.signedNumber(resume.before.glitches.count);
        for (const qsizetype faults : resume.before.glitches.byFault)
            w.signedNumber(faults);
        w.number(resume.after.size());
        quint64 key = 0;
        for (const Cell& cell : resume.after) {
            // Keys ascend, so the step never goes below 0: keys 100 and 103 are written as 100 and
            // 3.
            w.number(cell.key - key);
            w.number(cell.count);
            key = cell.key;
        }
    }
    // Last, with its length: what only "When was I here?" reads.
    store::CacheWriter where;
    // Both numbers are steps within nested order: (5,10), (5,12), (9,3) are written as (5,10),
    // (0,2), (4,3). A step of 0 in the cell tells the reader that the slot goes on from the last
    // one.
    const auto pairs = map.where.pairs();
    where.number(pairs.size());
    quint64 cell = 0;
    qint64 slot = 0;
    for (const auto& [c, s] : pairs) {
        // A new cell starts its slots from 0 again.
        if (c != cell)
            slot = 0;
        where.number(c - cell);
        where.signedNumber(s - slot);
        cell = c;
        slot = s;
    }
    w.number(quint64(where.bytes.size()));
    w.bytes += where.bytes;
    return store::framedCacheBytes(QByteArrayView(magic, sizeof magic), formatVersion, w.bytes);
}

// Reads in the order of encodeFileMap(), with sane carrying the first failure on: later counts are
// then taken as 0 and their loops do not run. A refused frame leaves map untouched, a damaged
// payload leaves it empty.
bool decodeFileMap(const QByteArray& bytes, quint64 generation, FileMap& map, QString& why,
                   bool withWhere)
{
    QByteArrayView payload;
    if (!store::companionPayload(bytes, QByteArrayView(magic, sizeof magic), formatVersion,
                                 generation, payload, why))
        return false;
    store::CacheReader r(payload);
    map = FileMap();
    map.rows = r.signedNumber();
    map.highestRowid = r.signedNumber();
    map.count.rows = r.signedNumber();
    map.count.positions = r.signedNumber();
    map.count.glitches.count = r.signedNumber();
    bool sane = r.number() == map.count.glitches.byFault.size();
    for (qsizetype& faults : map.count.glitches.byFault)
        faults = r.signedNumber();
    const quint64 tripCount = sane ? r.number() : 0;
    // A trip takes at least four 8-byte coordinates and a byte for each of two stamps, 34 bytes. A
    // count the remaining bytes cannot hold is refused before the loop starts.
    sane = sane && r.ok() && tripCount <= quint64(r.left() / 34);
    qint64 stamp = 0;
    for (quint64 i = 0; sane && i < tripCount; ++i) {
        trips::Trip trip;
        for (trips::Point* point : {&trip.start, &trip.end}) {
            stamp += r.signedNumber();
            point->stamp = stamp;
            point->latitude = std::bit_cast<double>(r.fixed());
            point->longitude = std::bit_cast<double>(r.fixed());
        }
        trip.movingMs = r.signedNumber();
        sane = r.ok();
        map.trips.push_back(trip);
    }
    const quint64 ends = sane ? r.number() : 0;
    sane = sane && r.ok() && ends <= 1;
    if (sane && ends == 1) {
        map.hasFixes = true;
        map.firstFix.stamp = r.signedNumber();
        map.firstFix.latitude = std::bit_cast<double>(r.fixed());
        map.firstFix.longitude = std::bit_cast<double>(r.fixed());
        map.lastStamp = r.signedNumber();
        sane = r.ok();
    }
    const quint64 resumes = sane ? r.number() : 0;
    sane = sane && r.ok() && resumes <= 1;
    if (sane && resumes == 1) {
        FileMap::Resume resume;
        resume.stamp = r.signedNumber();
        resume.before.rows = r.signedNumber();
        resume.before.positions = r.signedNumber();
        resume.before.glitches.count = r.signedNumber();
        for (qsizetype& faults : resume.before.glitches.byFault)
            faults = r.signedNumber();
        const quint64 cells = r.number();
        // A cell is two numbers of at least a byte each, hence the half.
        sane = r.ok() && cells <= quint64(r.left() / 2);
        quint64 key = 0;
        for (quint64 i = 0; sane && i < cells; ++i) {
            const quint64 step = r.number();
            const quint64 count = r.number();
            // Keys must rise strictly and counts must fit the 32 bits of a Cell without being 0.
            // Only the first step may be 0, for a key of 0.
            sane = r.ok() && (i == 0 || step > 0) && count > 0 && count <= 0xffffffffu;
            key += step;
            resume.after.push_back({key, quint32(count)});
        }
        if (sane)
            map.resume = std::move(resume);
    }
    const quint64 whereBytes = sane ? r.number() : 0;
    // The length must match what is left even when the visits are passed by, so an entry cut short
    // is noticed either way.
    sane = sane && r.ok() && whereBytes == quint64(r.left());
    std::vector<std::pair<quint64, qint64>> pairs;
    if (sane && withWhere) {
        const quint64 pairCount = r.number();
        sane = r.ok() && pairCount <= quint64(r.left() / 2);
        if (sane)
            pairs.reserve(size_t(pairCount));
        quint64 cell = 0;
        qint64 slot = 0;
        for (quint64 i = 0; sane && i < pairCount; ++i) {
            const quint64 step = r.number();
            // The encoder's rule mirrored: a new cell counts its slots from 0 again.
            if (step != 0 || i == 0)
                slot = 0;
            cell += step;
            slot += r.signedNumber();
            // Where relies on pairs in strict order, so a repeated or falling pair marks the entry
            // as damaged.
            sane = r.ok() && (pairs.empty() || pairs.back() < std::pair{cell, slot});
            pairs.emplace_back(cell, slot);
        }
        sane = sane && r.atEnd();
    }
    if (!sane) {
        map = FileMap();
        why = QStringLiteral("the entry is damaged");
        return false;
    }
    map.where = Where(pairs);
    return true;
}

store::RangeCount HistoryMap::count() const
{
    store::RangeCount sum;
    for (const std::shared_ptr<const FileMap>& file : files)
        sum.add(file->count);
    return sum;
}

// Lays out a 48-byte header and then 12 bytes a cell, little-endian: 1000 cells make 12048 bytes.
// keptCells() finds the fields by offset, so their widths and order must stay as they are.
QByteArray encodeCells(const FileMap& map, quint64 generation)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(cellsHeader + cellBytes * qint64(map.cells.size())));
    const auto put = [&bytes](auto value) {
        const auto little = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
    };
    bytes.append(cellsMagic, sizeof cellsMagic);
    put(cellsVersion);
    // Fills bytes 12 to 15, so that the 8-byte fields after it start at multiples of 8.
    put(quint32(0));
    put(generation);
    put(map.rows);
    put(map.highestRowid);
    put(quint64(map.cells.size()));
    for (const Cell& cell : map.cells) {
        put(quint64(cell.key));
        put(quint32(cell.count));
    }
    return bytes;
}

namespace {

// The cells of a file kept in the cache, read as a tile or a level asks for
// them through a descriptor of the file opened once.
class KeptCells final : public CellList {
public:
    // Takes over the descriptor, which the destructor closes; copying is forbidden below so that
    // it is closed just once.
    KeptCells(int fd, qint64 count)
        : fd_(fd)
        , count_(count)
    {
    }
    ~KeptCells() override { ::close(fd_); }
    KeptCells(const KeptCells&) = delete;
    KeptCells& operator=(const KeptCells&) = delete;

    qint64 size() const override { return count_; }
    // Reads straight into out, which needs Cell in memory to be 12 bytes, key first, then count.
    // pread() carries its own offset, so concurrent reads do not move a shared file position. On
    // false, out may be partly filled.
    bool read(qint64 index, qint64 count, Cell* out) const override
    {
        if (index < 0 || count < 0 || index + count > count_)
            return false;
        char* into = reinterpret_cast<char*>(out);
        const qint64 bytes = count * cellBytes;
        qint64 done = 0;
        while (done < bytes) {
            const ssize_t n = ::pread(fd_, into + done, size_t(bytes - done),
                                      off_t(cellsHeader + index * cellBytes + done));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the file ended before the cells asked for did; it counts as a failure
            // like an error does.
            if (n <= 0)
                return false;
            done += n;
        }
        for (qint64 i = 0; i < count; ++i) {
            out[i].key = qFromLittleEndian(quint64(out[i].key));
            out[i].count = qFromLittleEndian(quint32(out[i].count));
        }
        return true;
    }

private:
    int fd_;
    qint64 count_;
};

} // namespace

// Checks the header against the map's figures and the file's size, then passes the open descriptor
// on to the list. A null result with an empty why means there was no regular file to open, which
// historyMapOf() logs as "none".
std::shared_ptr<const CellList> keptCells(const QString& path, quint64 generation, qint64 rows,
                                          qint64 highestRowid, QString& why)
{
    why.clear();
    // Never through a link: only a file of the cache's own counts.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    // Zeroed, so that S_ISREG() below is false when fstat() fails.
    struct stat info {};
    char header[cellsHeader];
    qint64 got = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = ::pread(fd, header, sizeof header, 0);
    if (got != cellsHeader) {
        ::close(fd);
        if (S_ISREG(info.st_mode))
            why = QStringLiteral("the entry is damaged");
        return nullptr;
    }
    // Copies byte by byte since header is a char array without promised alignment; the second
    // argument only gives the type to read.
    const auto at = [&header](qsizetype offset, auto value) {
        std::memcpy(&value, header + offset, sizeof value);
        return qFromLittleEndian(value);
    };
    const quint64 count = at(40, quint64(0));
    // The version is tested first, as the other offsets mean something only in this layout. The
    // count is held against the size before it is multiplied, so the product cannot overflow.
    if (std::memcmp(header, cellsMagic, sizeof cellsMagic) != 0 || at(8, quint32(0)) != cellsVersion)
        why = QStringLiteral("the entry is of another version");
    else if (at(16, quint64(0)) != generation)
        why = QStringLiteral("the day index was built anew since");
    else if (at(24, qint64(0)) != rows || at(32, qint64(0)) != highestRowid)
        why = QStringLiteral("rows were added to the file since");
    else if (count > quint64(info.st_size) / cellBytes
             || cellsHeader + qint64(count) * cellBytes != info.st_size)
        why = QStringLiteral("the entry is damaged");
    if (!why.isEmpty()) {
        ::close(fd);
        return nullptr;
    }
    store::CacheFile(path).markUsed();
    return std::make_shared<const KeptCells>(fd, qint64(count));
}

namespace {

// The map the cache keeps for file, when it holds for the file as it is;
// why not, when there is one that does not.
struct Kept {
    // Null when nothing usable is kept; why then tells the reason, or is empty when there was no
    // entry.
    std::shared_ptr<FileMap> map;
    QString why;
    // Rows were added to the file since: the map is of the file as it was,
    // to be taken up from its resume point.
    bool grown = false;
};

// Needs a file with a day index, which historyMapOf() makes sure of before it starts the thread.
Kept keptMap(const store::Database& file, const QString& path, bool withWhere)
{
    Kept kept;
    const store::DayIndex& index = *file.dayIndex();
    auto map = std::make_shared<FileMap>();
    // Far larger than any map of a file this size: junk.
    const qint64 largest = (qint64(64) << 20) + QFile(file.path()).size();
    const auto decode = [&](const QByteArray& bytes, QString& why) {
        if (!decodeFileMap(bytes, file.cacheGeneration(), *map, why, withWhere))
            return false;
        const qint64 highest = index.highestRowid().value_or(0);
        // The same rows and the same highest rowid mean the map holds. From 1000 rows up to rowid
        // 1000, a file now at 1200 and 1200 has grown; one at 1200 rows whose highest rowid is
        // still 1000 is walked anew.
        if (map->rows == index.total() && map->highestRowid == highest)
            return true;
        // Rows added after the last ones (the index keeps its generation
        // only while rows are added): what came before the resume point
        // holds, and the visits' index is taken up too.
        if (map->resume && map->rows < index.total() && map->highestRowid < highest
            && (withWhere || decodeFileMap(bytes, file.cacheGeneration(), *map, why, true))) {
            kept.grown = true;
            return true;
        }
        why = QStringLiteral("rows were added to the file since");
        return false;
    };
    if (store::CacheFile(path).take(largest, decode, kept.why))
        kept.map = std::move(map);
    return kept;
}

} // namespace

// Handles the files in the source's order, so files[i] of the result belongs to file i of the
// source. An error thrown by a walk leaves without a result, though entries written for earlier
// files stay in the cache.
HistoryMap historyMapOf(const store::Source& source, const geo::Log& log, MapParts asked,
                        FileWalkListener* listener)
{
    const bool withGrid = asked.grid;
    HistoryMap history;
    std::vector<std::shared_ptr<const CellList>> parts;
    const std::vector<const store::Database*>& files = source.files();
    // The kept maps are read side by side, a thread a file: decoding five
    // years of them is most of a warm opening.
    std::vector<QString> paths(files.size());
    std::vector<QString> cellsPaths(files.size());
    std::vector<std::unique_ptr<store::ReaderThread<Kept>>> reads(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const store::Database* file = files[i];
        // An empty path stands from here on for "not cached": the cache is off, the file has no
        // day index or its generation is 0.
        if (store::IndexCache::enabled() && file->dayIndex() && file->cacheGeneration() != 0) {
            paths[i] = store::IndexCache::companionPath(file->realFile(), kind);
            cellsPaths[i] = store::IndexCache::companionPath(file->realFile(), cellsKind);
        }
        if (!paths[i].isEmpty())
            reads[i] = std::make_unique<store::ReaderThread<Kept>>(
                "kept map", 1,
                [file, path = paths[i], where = asked.where](store::Handover<Kept>& kept) {
                    kept.put(keptMap(*file, path, where));
                });
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const store::Database* file = files[i];
        const store::DayIndex* index = file->dayIndex();
        const quint64 generation = file->cacheGeneration();
        const bool cached = !paths[i].isEmpty();
        const qint64 highest = index ? index->highestRowid().value_or(0) : 0;
        const QString& path = paths[i];
        // A thread that handed nothing over counts as no map kept, and the file is walked.
        Kept kept = cached ? reads[i]->take().value_or(Kept()) : Kept();
        if (!kept.why.isEmpty() && log)
            log(QStringLiteral("History map of %1: the map kept is not used (%2)")
                    .arg(file->path(), kept.why));
        // The cells kept beside the map, when the grid is asked for or the
        // map is to be taken up: a map without them is made again.
        std::shared_ptr<const CellList> cells;
        if (kept.map && (withGrid || kept.grown)) {
            QString why;
            // Compared with the kept map's own rows, not those of the index now: for a file that
            // grew, the cells are of the file as it was, just like the map.
            cells = keptCells(cellsPaths[i], generation, kept.map->rows, kept.map->highestRowid,
                              why);
            if (!cells) {
                if (log)
                    log(QStringLiteral("History map of %1: the cells kept are not used (%2)")
                            .arg(file->path(), why.isEmpty() ? QStringLiteral("none") : why));
                kept.map.reset();
            }
        }
        // A file that grew: only the walk since its last recording gap.
        bool extended = false;
        if (kept.map && kept.grown) {
            QString why;
            const store::Source one(*file);
            const qint64 from = kept.map->resume->stamp;
            extended = extendMap(one, *kept.map, *cells, index->total(), highest, why);
            if (extended && log)
                log(QStringLiteral("History map of %1: taken up for the rows added, from %2")
                        .arg(file->path(),
                             QDateTime::fromMSecsSinceEpoch(from, QTimeZone::utc())
                                 .toString(Qt::ISODate)));
            else if (log)
                log(QStringLiteral("History map of %1: the map kept is not taken up (%2)")
                        .arg(file->path(), why));
            // Without a map the code below falls back to a walk of the whole file.
            if (!extended)
                kept.map.reset();
            // These cells are of the file before it grew; the new ones are written and opened
            // again below.
            cells.reset();
        }
        // True only for a map used unchanged. An extended one still has to be written back, so it
        // goes through the branch below without the walk.
        const bool found = kept.map != nullptr && !extended;
        std::shared_ptr<FileMap> map = kept.map ? std::move(kept.map) : std::make_shared<FileMap>();
        if (!found) {
            history.fromCache = false;
            if (!extended) {
                // What is kept is whole; without the cache, what was asked for.
                FileMapBuilder builder(cached ? MapParts{} : asked);
                std::vector<store::TimedFixConsumer*> consumers{&builder};
                // The listener is asked on a whole walk only; a map from the cache or one extended
                // from its resume point does not reach it.
                if (store::TimedFixConsumer* also = listener ? listener->walking(i) : nullptr)
                    consumers.push_back(also);
                const store::Source one(*file);
                const store::RangeCount count = store::walkRange(
                    one, store::wholeHistory(), consumers, {.log = log, .logQueries = true});
                if (listener)
                    listener->walked(i);
                *map = builder.take();
                map->count = count;
                map->rows = index ? index->total() : 0;
                map->highestRowid = highest;
                if (cached)
                    confirmResume(one, *map, count);
                else
                    map->resume.reset();
            }
            if (cached) {
                // The cells first: a map kept says its cells are there.
                QString why;
                const QByteArray cellsBytes = encodeCells(*map, generation);
                const QByteArray bytes = encodeFileMap(*map, generation);
                // If the cells cannot be written the map is not tried. If only the map fails, new
                // cells may lie beside an older map; keptCells() then sees other rows and refuses
                // them. A failure costs only the cache entry: the map in memory is used all the
                // same.
                if (!store::CacheFile(cellsPaths[i]).write(cellsBytes, why)
                    || !store::CacheFile(path).write(bytes, why)) {
                    if (log)
                        log(QStringLiteral("History map of %1: not kept in the cache: %2")
                                .arg(file->path(), why));
                } else {
                    if (log)
                        log(QStringLiteral("History map of %1: kept in the cache (%2 bytes)")
                                .arg(file->path())
                                .arg(bytes.size() + cellsBytes.size()));
                    // Read back from there as a tile needs them: years of
                    // cells need not stay in memory.
                    if (withGrid)
                        cells = keptCells(cellsPaths[i], generation, map->rows,
                                          map->highestRowid, why);
                }
            }
            // Reached without the cache, after a failed write, or when the entry could not be
            // opened again: the cells then stay in memory.
            if (withGrid && !cells)
                cells = std::make_shared<const HeldCells>(std::move(map->cells));
            // Assigning an empty list may leave the capacity in place, so the memory is given back
            // by shrink_to_fit().
            map->cells = {};
            map->cells.shrink_to_fit();
            map->resume.reset(); // kept; no view needs it

        } else if (log) {
            log(QStringLiteral("History map of %1: from the cache").arg(file->path()));
        }
        if (cells)
            parts.push_back(std::move(cells));
        history.files.push_back(std::move(map));
    }
    if (withGrid)
        history.grid = Grid(std::move(parts));
    return history;
}

} // namespace historymap
