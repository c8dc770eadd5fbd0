#pragma once

#include "store/dayindex.h"
#include "store/fingerprint.h"
#include "store/session.h"
#include "store/source.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace store {

// A file of a folder that is not a track file, and why.
struct PassedOver {
    QString name;
    QString reason; // "an empty file", "not an SQLite database", "a folder"...
};

// Two files that hold fixes of the same days.
struct Overlap {
    QString first; // file names, in reading order
    QString second;
    QDate firstDay; // UTC days
    QDate lastDay;
    qsizetype days = 0;
};

// Why the file at path is not a track file (SQLite with a table points), by
// what it holds whatever its name; none when it is one. Opens nothing for
// writing and creates nothing beside it.
std::optional<QString> notATrackFile(const QString& path);

// Whether path names a folder (a link to one included), which opens as a
// history rather than as a track file.
bool isFolderPath(const QString& path);

// "File joined: PATH", the debug line of each file a folder opens with.
QString joinedLogLine(const QString& path);

// "Left out of the folder "F", not track files: notes.txt (not an SQLite
// database); empty.db (an empty file)"; empty when the list is.
QString passedOverMessage(const QString& folder, const std::vector<PassedOver>& files);
// "2020.db and 2021.db both hold fixes of 1 day (31 December 2020); on such
// days their fixes are merged in time order"; one line per pair.
QString overlapMessage(const std::vector<Overlap>& overlaps);

// The whole history: one track file, or the track files of a folder read as
// one (the phone app keeps a file per year, and users copy the folder).
// Each file keeps its own read-only connection and day index, as a Session;
// the files of a folder are kept in the order of their first fix. Nothing in
// a folder is written or created: not even the companion files SQLite adds
// beside a write-ahead-log file.
class History {
public:
    History();
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Opens path, a track file or a folder; a folder needs at least one track
    // file. The files of a folder are read side by side, one per processor
    // (four at most). Throws Error naming the file or the folder; what was
    // open before stays open. indexing tells whether a track file builds its
    // day index (see Session::open()); the files of a folder always do, as
    // their order and the days they share come from their indexes.
    void open(const QString& path, Indexing indexing = Indexing::Build);
    void close();
    bool isOpen() const { return !files_.empty(); }
    bool isFolder() const { return folder_; }
    const QString& path() const { return path_; }
    // The track files, in reading order.
    QStringList filePaths() const;
    // Every row of every file.
    qint64 total() const;
    // What the jobs read from. Valid until the next open(), refresh() or
    // close().
    Source source() const;
    // The day index of the whole history; none when a file has none.
    std::shared_ptr<const DayIndex> index() const { return index_; }

    // Of a folder: the files that are not track files, as the last opening
    // found them, and the files that share days.
    const std::vector<PassedOver>& passedOver() const { return passedOver_; }
    const std::vector<Overlap>& overlaps() const { return overlaps_; }

    // What refresh() did, by path.
    struct Changes {
        QStringList reopened; // changed on disk, read anew
        QStringList joined;   // new track files of the folder
        QStringList left;     // files gone from the folder
        bool any() const { return !reopened.isEmpty() || !joined.isEmpty() || !left.isEmpty(); }
    };
    // Before each action: every file that changed is opened anew with its
    // index; of a folder, new track files join and files that are gone
    // leave. Throws Error when a changed file cannot be opened as it is now;
    // the history keeps what it had for that file.
    Changes refresh();

    // Follows every read of every file, also of later openings.
    void setObserver(ReadObserver* observer);
    // Where the debug-log lines of the files' openings go (what the index
    // cache did), also of later openings; one line at a time, from any of
    // the threads a folder is opened on.
    void setLog(geo::Log log);
    // Where the index of each file came from at its last opening, in
    // reading order (for the session bench's report).
    std::vector<IndexOrigin> indexOrigins() const;

private:
    class SharedObserver;
    class SharedLog;
    class OpeningProgress;
    // The entries of the folder that may hold fixes: not the files SQLite
    // keeps beside a database.
    QStringList candidates() const;
    // Opens a file of the folder; its reads are told to observer, or to the
    // history's observer.
    std::unique_ptr<Session> openFile(const QString& path, ReadObserver* observer = nullptr) const;
    // Orders the files and works out the index and the overlaps again.
    void settle();

    QString path_;
    bool folder_ = false;
    std::vector<std::unique_ptr<Session>> files_;
    std::shared_ptr<const DayIndex> index_;
    std::vector<PassedOver> passedOver_;
    // By name: looked at again only once changed.
    std::map<QString, FileFingerprint> passedSeen_;
    std::vector<Overlap> overlaps_;
    // Passes the reads of every file on to the observer given, one thread at
    // a time.
    std::unique_ptr<SharedObserver> observer_;
    // The same for the log.
    std::unique_ptr<SharedLog> log_;
};

} // namespace store
