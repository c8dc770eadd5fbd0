#pragma once

#include "geo/log.h"
#include "store/dayindex.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace store {

class Database;

// Where the day index of a track file came from when it was opened.
enum class IndexOrigin {
    None,            // no index: none was asked for, or the file has none
    Pass,            // one pass over the whole file
    Cache,           // the cache's entry, the rows it counted being as they were
    CacheAndNewRows, // the cache's entry, and one pass over the rows added since
};

// The day indexes of track files, kept between runs in a folder of the
// user's cache, so that a file opened again costs no pass over it, and the
// file of the current year, which grows every day, costs a pass over its
// new rows only. One entry per track file, named by a digest of the file's
// real path: the phone's sync tool puts a new file (another inode) in the
// old one's place, and its entry is still found, to be checked against the
// file as it is now. Nothing is ever written beside a track file or into an
// opened folder; an entry is written whole or not at all (CacheFile).
//
// An entry is used only after it was checked against the file as it is now:
//
// - The file stands as it stood when the entry was written: the same
//   fingerprint (size, modification and status change times to the
//   nanosecond, inode, device), the same database header (which holds
//   SQLite's file change counter, moved by every write of a rollback-journal
//   file), the same -wal (fingerprint, and the salts and checkpoint sequence
//   of its header, which move when the log starts over), and the same
//   schema, page size and number of free pages as SQLite reads them. The
//   entry's index is used as it is.
// - Otherwise the file may only have grown: the same schema, layout and
//   page size, no fewer bytes, no more free pages, a highest rowid no lower,
//   and the rows sampled when the entry was written (the first and the last
//   row counted and up to 30 between, taken in the pass that counted them)
//   still there by their rowid with the same stamps. The rows above the
//   highest rowid counted are then counted in by a pass over them only.
// - Anything else, or an entry that is missing, cut short, damaged or of
//   another format version: the entry is not used (the debug log says why),
//   and the file is read whole when it is indexed at all.
//
// The price of the second rule: a row deleted, or its stamp changed, in
// place between the samples, with none of the other marks moving, is not
// seen, and the day counts stay as they were. The phone app only ever adds
// rows; a program that rewrites a file's old rows in place keeping its
// size, free pages and those samples is not expected. A deletion that frees
// pages, a vacuum that shrinks the file, a copy with other rows, or a change
// of the schema rebuilds the entry.
class IndexCache {
public:
    // "$XDG_CACHE_HOME/drovanta/index" (~/.cache/drovanta/index): the one
    // folder of both programs.
    static QString defaultFolder();
    // Where entries are kept. Empty, as it is until a program sets it,
    // keeps none and reads none: the tests and tools that do not ask for a
    // cache leave the user's alone.
    static void setFolder(const QString& folder);
    static QString folder();
    // Switches the cache off (the window's option, --no-cache) and on again;
    // on by default. Takes effect at the next opening of a file.
    static void setEnabled(bool enabled);
    // Whether openings read and keep entries: on, and a folder set.
    static bool enabled();

    // The version of the entries' format; an entry of any other is ignored.
    // (A change of DayIndex::slotMs needs a new one.)
    static constexpr quint32 formatVersion = 2;
    // An entry not used for this long is removed.
    static constexpr int keptDays = 180;
    // An entry may take at most this share of its track file's size (with
    // its -wal); a larger one is not kept: so small a file is read whole
    // in no time.
    static constexpr int mostPercentOfFile = 2;

    // The entry file of the track file whose real path (Database::realFile())
    // is realFile.
    static QString entryPath(const QByteArray& realFile);
    // The file of what is kept beside that entry under the name kind
    // ("days-<zone digest>", "grid"): the same digest, another suffix. Both
    // are read and written as CacheFile.
    static QString companionPath(const QByteArray& realFile, const QString& kind);
    // Removes the entries that were not used for keptDays, and what writes
    // that never finished left. The first opening of a run does it.
    static void prune();

    // One opening of a track file: how the file stands, taken before its
    // index is read (a write during that read then shows as a change at the
    // next opening), and its entry. Does nothing while the cache is off.
    class Opening {
    public:
        // db is the file just opened; it must outlive this. Lines for the
        // debug log go to log. Throws Interrupted when db's observer stops
        // the look at the file.
        Opening(const Database& db, geo::Log log);
        ~Opening();
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;

        // The entry's index, valid for the file as it is now: as kept, or
        // with the rows added since counted in (and the entry written anew).
        // None when there is no entry or it cannot be trusted; indexing
        // says whether the file will be read whole instead, for the log.
        // Throws Interrupted when db's observer stops the reads.
        std::shared_ptr<const DayIndex> take(bool indexing);
        // Where take()'s index came from: Cache, CacheAndNewRows, or None.
        IndexOrigin origin() const { return origin_; }
        // Whether keep() keeps anything: the cache is on and the file was
        // looked at. A pass gathers its samples only then.
        bool keeping() const { return look_ && lookedAt_; }
        // Keeps index, counted by a pass over the whole file after this
        // opening looked at it, with the samples of that pass.
        void keep(const DayIndex& index, const std::vector<RowSample>& samples);
        // The generation of the index take() gave or keep() kept: a number
        // drawn when a pass over the whole file built it, and kept while it
        // only has new rows counted in. What is kept beside an entry (the
        // figures of each day) holds while the generation is the same, for
        // the days whose slots are the same; 0 when nothing was kept.
        quint64 generation() const { return generation_; }

    private:
        struct Look;
        void write(const DayIndex& index, const std::vector<RowSample>& samples);
        void say(const QString& text) const;

        std::unique_ptr<Look> look_; // none while the cache is off
        bool lookedAt_ = false;
        IndexOrigin origin_ = IndexOrigin::None;
        quint64 generation_ = 0;
    };

private:
    // What an entry holds, and its bytes; DayIndex lets the cache at its
    // fields.
    struct Entry;
    static QByteArray encode(const Entry& entry);
    static bool decode(const QByteArray& bytes, Entry& entry, QString& why);
};

} // namespace store
