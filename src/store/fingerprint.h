#pragma once

#include <QByteArray>
#include <QString>

namespace store {

// What a file looks like on disk at one moment: enough to tell that another
// program wrote, replaced or removed it since. Two looks at a file nobody
// touched compare equal; a write moves the size or the times (to the
// nanosecond), a replacement the inode, and a file that cannot be examined
// (gone, or a folder on the way that may not be entered) shows as not
// existing. Links are followed: it is the file they lead to now.
struct FileFingerprint {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0; // the status change time: a rename over it, a chmod
    quint64 inode = 0;
    quint64 device = 0;

    // path as the store keeps names (store::toNativeName), so a name whose
    // bytes are not UTF-8 is looked at under its own bytes.
    static FileFingerprint of(const QString& path);
    // A path already in the system's bytes, such as a real path.
    static FileFingerprint of(const QByteArray& nativePath);

    friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};

// What a FileSnapshot takes in beside the file.
struct SnapshotLook {
    // The -journal of a writer in rollback mode: a read that must tell
    // whether it ran during a write looks at it too.
    bool journal = false;
    // An empty -wal as it is. Otherwise as none: it holds nothing, and
    // SQLite leaves one behind a reader of a write-ahead-log file that had
    // none.
    bool emptyWal = true;
};

// A track file and the companions SQLite reads beside it, as they stood at
// one look: what another program's write moves. Two looks at files nobody
// touched compare equal; a write to the file, or a -wal or -journal that
// came, went or changed, makes them differ. The -shm is never looked at:
// every reader writes its marks there.
struct FileSnapshot {
    using Look = SnapshotLook;

    FileFingerprint file;
    FileFingerprint wal;     // none when not looked at
    FileFingerprint journal; // none when not looked at

    // The file at real (system bytes) and the companions beside it.
    static FileSnapshot of(const QByteArray& real, Look look = {});
    // The file path names now (as the store keeps names), through a link
    // that may have been pointed elsewhere since, with the companions beside
    // real, the file a connection opened; none beside an empty real.
    static FileSnapshot of(const QString& path, const QByteArray& real, Look look = {});

    // Whether the file could be examined at all: gone, or a folder on the
    // way that may not be entered, counts as changed for every caller.
    bool exists() const { return file.exists; }

    friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;

private:
    static FileSnapshot of(const FileFingerprint& file, const QByteArray& real, Look look);
};

} // namespace store
