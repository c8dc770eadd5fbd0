#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace store {

// A file of the cache's folder: a day index entry (IndexCache), or what is
// kept beside one (the figures of the days, the history map). Only a
// regular file at the name counts: a symbolic link, a folder, a pipe is
// taken as no file, never read, its time never set; and a write puts a new
// file in its place, so that it never goes into what a link points at
// (someone's track file).
class CacheFile {
public:
    explicit CacheFile(QString path)
        : path_(std::move(path))
    {
    }
    const QString& path() const { return path_; }

    // What read() found at the name.
    enum class Found {
        Nothing,    // no regular file
        Unreadable, // one that cannot be read: why is what the system says
        TooLarge,   // larger than asked for: why is "the entry is damaged"
        Read,       // the file's bytes
    };
    // The file's bytes, when it is a regular file of at most largest bytes:
    // no file the cache writes is larger, and a huge one is junk, not a
    // reason to ask for memory.
    Found read(qint64 largest, QByteArray& bytes, QString& why) const;

    // What is kept beside an entry, read and handed to decode, which says
    // why it refuses the bytes; the file is marked used once decode takes
    // them. False, and why, when there is a file that is not used; false
    // and why empty when there is none, or it cannot be read.
    using Decode = std::function<bool(const QByteArray& bytes, QString& why)>;
    bool take(qint64 largest, const Decode& decode, QString& why) const;

    // Writes bytes to the file whole or not at all: to a new file beside it
    // (readable by the user only, named as the piece of a write that
    // prune() removes when it never finished), then renamed over the name.
    // Creates the cache's folder, readable by the user only, each level of
    // it that is not there. False, and why, when it cannot.
    bool write(const QByteArray& bytes, QString& why) const;

    // Keeps the file from the pruning: sets its time to now, at most once
    // a day so that using one writes nothing as a rule.
    void markUsed() const;

private:
    QString path_;
};

// Removes a symbolic link at path; true when there was one. For the files
// the program writes through a library that replaces a file by its name
// (QSettings's), and so would write into whatever the link points at: with
// the link gone, the library makes a file of its own there.
bool removeLinkAt(const QString& path);

} // namespace store
