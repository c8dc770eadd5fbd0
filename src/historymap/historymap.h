#pragma once

#include "geo/log.h"
#include "historymap/grid.h"
#include "store/rangewalk.h"
#include "store/source.h"
#include "trips/trips.h"

#include <QByteArray>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace store {
class Database;
class DayIndex;
}

namespace historymap {

// The cells of the visits' index: about 600 m at the equator, so that a
// circle of a few hundred metres touches a handful, and a minute of
// driving crosses one or two.
inline constexpr int whereLevel = 16;
// The visits' index tells the minutes in which the car was in a cell: the
// rows of those minutes are all that is read near a place the car passes
// every day.
inline constexpr qint64 whereMinuteMs = 60 * 1000;

// Where the car was when: for each cell of whereLevel, the minutes (stamp /
// whereMinuteMs, rounded down) in which a fix lay in it. A circle's fixes
// then lie in the minutes of the cells it touches, and only those are
// read.
class Where {
public:
    Where() = default;
    // pairs: (cell key, minute), in order, each pair once.
    explicit Where(const std::vector<std::pair<quint64, qint64>>& pairs);

    // The minutes of every cell that holds a point within radiusM of the
    // position (with room to spare), in order, each once.
    std::vector<qint64> minutesNear(double latitude, double longitude, double radiusM) const;
    // The pairs back, for the cache.
    std::vector<std::pair<quint64, qint64>> pairs() const;
    qsizetype memoryBytes() const;

private:
    std::vector<quint64> cells_;  // in order
    std::vector<quint32> starts_; // of each cell's slots in slots_, and the end
    std::vector<qint64> slots_;
};

// What the history map and the visits' index know of one track file: its
// fixes counted in cells, the slots of each cell, and its trips (their ends,
// which name the visits). Made by one walk over the file, then kept in the
// cache beside its day index and read from there while the file has the
// same rows.
struct FileMap {
    // The fixes counted in the cells of finestLevel, in key order; empty in
    // a HistoryMap, whose grid holds them for every file at once.
    std::vector<Cell> cells;
    Where where;
    std::vector<trips::Trip> trips; // their ends and moving time only
    // The ends of the walk, which the places' first and last stops need:
    // the first fix, and the stamp of the last (none without fixes).
    bool hasFixes = false;
    trips::Point firstFix;
    qint64 lastStamp = 0;
    // What the walk of the file found: rows, fixes, and the GPS glitches
    // by kind (the first one's id and place are not kept).
    store::RangeCount count;
    qint64 rows = 0; // of the index it was made for
    qint64 highestRowid = 0;

    // Where a walk takes the file up again once rows are added to it: the
    // first fix after the last time the phone slept (a recording gap),
    // when a walk from there alone learnt what the whole walk learnt from
    // there on. What was learnt before it stays; only the rest is walked
    // again. None when no such fix lies near the end.
    struct Resume {
        qint64 stamp = 0;
        store::RangeCount before; // the rows, fixes and glitches before it
        std::vector<Cell> after;  // the cells of the fixes from it on
    };
    std::optional<Resume> resume;
};

// The cells of the rows of any walk (a drawing's): the density of a range.
class CellCounter final : public store::FixConsumer {
public:
    void restart() override { keys_.clear(); }
    void add(const store::Fix& fix) override;
    Grid take();

private:
    std::vector<quint64> keys_;
};

// What of the map a question needs.
struct MapParts {
    bool grid = true;  // the cells added up: Everywhere, density
    bool where = true; // the visits' index: "When was I here?"
};

// A consumer of the walk of one file (Need::Timed) that makes its FileMap,
// with the parts asked for (the trips and the ends of the walk always).
class FileMapBuilder final : public store::TimedFixConsumer {
public:
    explicit FileMapBuilder(MapParts parts = {})
        : parts_(parts)
    {
    }

    void restart() override;
    void add(const store::TimedFix& fix) override;
    void finish() override;
    FileMap take();

private:
    MapParts parts_;
    qint64 positions_ = 0;
    // The first fix after the last recording gap: its stamp, and the fixes
    // and cells before it.
    bool resumable_ = false;
    qint64 resumeStamp_ = 0;
    qint64 positionsBefore_ = 0;
    size_t keysBefore_ = 0;
    std::vector<quint64> keys_;
    std::vector<std::pair<quint64, qint64>> pairs_;
    trips::RangeSplitter splitter_;
    std::vector<trips::Trip> trips_;
    bool hasFixes_ = false;
    trips::Point firstFix_;
    qint64 lastStamp_ = 0;
};

// The map of a file as the cache keeps it, without its cells (those go to
// a file of their own, encodeCells()).
QByteArray encodeFileMap(const FileMap& map, quint64 generation);
// False, and why, for bytes of another version, cut short, damaged, or of
// another generation of the file's day index. Without where, the visits'
// index is passed by.
bool decodeFileMap(const QByteArray& bytes, quint64 generation, FileMap& map, QString& why,
                   bool withWhere = true);

// The finest cells of a file's map as the cache keeps them: a header (the
// generation of the file's index, its rows and highest rowid) and the cells
// one after the other, so that a tile reads just the cells it covers.
QByteArray encodeCells(const FileMap& map, quint64 generation);
// The cells kept at path for a file as it is (generation, rows, highest
// rowid), read as they are needed; none, and why, for a file of another
// version, cut short, or of the file as it was. The file stays open while
// the list is held: the cache replacing or removing it does not spoil it.
std::shared_ptr<const CellList> keptCells(const QString& path, quint64 generation, qint64 rows,
                                          qint64 highestRowid, QString& why);

// The maps of every file of a history, and their grids as one.
struct HistoryMap {
    std::vector<std::shared_ptr<const FileMap>> files; // as the source's files, without cells
    // The cells of every file added up: those the cache keeps are read where
    // they are kept as a tile needs them. None when not asked for.
    Grid grid;
    bool fromCache = true; // every file's map came from the cache

    // The rows, fixes and glitches of the files' walks, added up.
    store::RangeCount count() const;
};

// What else the walk of a file learns while it makes the file's map, so
// that no other view walks the file again: the summary's figures of its
// days.
class FileWalkListener {
public:
    virtual ~FileWalkListener() = default;
    // A consumer for the walk of file (an index of the source's files), or
    // none.
    virtual store::TimedFixConsumer* walking(size_t file) = 0;
    // The walk of file ended well.
    virtual void walked(size_t file) = 0;
};

// The map of each file of source: from the cache when it keeps one for the
// file as it is (same index generation, same rows), else by a walk of that
// file, kept in the cache when it is on. A file without a day index is
// walked all the same. Throws store::Error as a walk does. Only the parts
// asked for are read from the cache (a walk makes and keeps them all);
// listener, when given, learns from each walk.
HistoryMap historyMapOf(const store::Source& source, const geo::Log& log = {},
                        MapParts parts = {}, FileWalkListener* listener = nullptr);

} // namespace historymap
