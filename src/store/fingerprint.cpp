/*
 * Records what stat() tells about a file and about SQLite's companions beside it, so that two
 * looks can be compared. The two public FileSnapshot::of() overloads differ in where the main
 * file's fingerprint comes from; both pass it to the private one, which adds the companions.
 */
#include "store/fingerprint.h"

#include "store/nativename.h"

#include <sys/stat.h>

namespace store {

namespace {

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_nsec);
}

} // namespace

FileFingerprint FileFingerprint::of(const QString& path)
{
    return of(toNativeName(path));
}

FileFingerprint FileFingerprint::of(const QByteArray& nativePath)
{
    struct stat info {};
    // Whatever the cause of the failure, the result is the default fingerprint, with exists false
    // and every number 0.
    if (::stat(nativePath.constData(), &info) != 0)
        return {};
    FileFingerprint print;
    print.exists = true;
    print.size = qint64(info.st_size);
    print.modifiedNs = nanoseconds(info.st_mtim);
    print.changedNs = nanoseconds(info.st_ctim);
    print.inode = quint64(info.st_ino);
    print.device = quint64(info.st_dev);
    return print;
}

FileSnapshot FileSnapshot::of(const QByteArray& real, Look look)
{
    return of(FileFingerprint::of(real), real, look);
}

FileSnapshot FileSnapshot::of(const QString& path, const QByteArray& real, Look look)
{
    return of(FileFingerprint::of(path), real, look);
}

FileSnapshot FileSnapshot::of(const FileFingerprint& file, const QByteArray& real, Look look)
{
    FileSnapshot snapshot;
    snapshot.file = file;
    if (real.isEmpty())
        return snapshot;
    snapshot.wal = FileFingerprint::of(real + "-wal");
    // A missing -wal has size 0 too, so the reset makes an empty one compare equal to it.
    if (!look.emptyWal && snapshot.wal.size == 0)
        snapshot.wal = {};
    if (look.journal)
        snapshot.journal = FileFingerprint::of(real + "-journal");
    return snapshot;
}

} // namespace store
