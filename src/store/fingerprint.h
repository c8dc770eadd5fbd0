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

} // namespace store
