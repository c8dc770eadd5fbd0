/*
 * Finds where paths really lead and tells whether a write would hit the track data.
 * trackFileClash() resolves the track with realPath() and the target with writeTarget(), which
 * also copes with a file not there yet, then compares them with sameFile(). After an empty result
 * of realPath(), errno holds the cause, for pathErrorReason() to put in words.
 */
#include "store/trackpath.h"

#include "store/nativename.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "a.db" gives ".", "/a.db" gives "/" and "/d/a.db" gives "/d".
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray baseNameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file a write to path would land in: links followed to their end, even
// one that points at nothing yet, as a save follows them. Empty when its
// folder does not exist.
QByteArray writeTarget(QByteArray path)
{
    // The bound ends a loop of links, which then counts as no target.
    for (int links = 0; links < 40; ++links) {
        char resolved[PATH_MAX];
        // realpath() needs the whole path to exist; what fails here is a dangling link or a name
        // not created yet.
        if (::realpath(path.constData(), resolved))
            return QByteArray(resolved);
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            const ssize_t length = ::readlink(path.constData(), target, sizeof target);
            if (length <= 0)
                return {};
            const QByteArray next(target, length);
            // A relative link counts from the folder of the link: "/a/b" pointing to "c.db" leads
            // to "/a/c.db".
            path = next.startsWith('/') ? next : parentOf(path) + '/' + next;
            continue;
        }
        const QByteArray base = baseNameOf(path);
        // These name a folder, not a file that could be created.
        if (base.isEmpty() || base == "." || base == "..")
            return {};
        char folder[PATH_MAX];
        if (!::realpath(parentOf(path).constData(), folder))
            return {};
        const QByteArray parent(folder);
        return (parent == "/" ? parent : parent + '/') + base;
    }
    return {};
}

bool sameFile(const QByteArray& first, const QByteArray& second)
{
    // Equal names match even when nothing exists there, where stat() would fail: a "-journal" not
    // created yet is still recognised.
    if (first == second)
        return true;
    struct stat a {}, b {};
    // Hard links have different names but share device and inode.
    return ::stat(first.constData(), &a) == 0 && ::stat(second.constData(), &b) == 0
           && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

QByteArray realPath(const QString& path)
{
    const QByteArray native = toNativeName(path);
    if (native.isEmpty()) {
        // No system call has run that would set errno, so the cause is given here.
        errno = ENOENT;
        return {};
    }
    char resolved[PATH_MAX];
    if (!::realpath(native.constData(), resolved))
        return {};
    return QByteArray(resolved);
}

QString pathErrorReason(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("no such file");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case ELOOP:
        return QStringLiteral("too many levels of symbolic links");
    case ENAMETOOLONG:
        return QStringLiteral("the path is too long");
    default: {
        QString reason = QString::fromLocal8Bit(std::strerror(error));
        // An empty text has no first character to change.
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        return reason;
    }
    }
}

QString trackFileClash(const QString& target, const QString& trackPath)
{
    const QByteArray track = realPath(trackPath);
    const QByteArray written = writeTarget(toNativeName(target));
    if (track.isEmpty() || written.isEmpty())
        return {};
    struct stat info {};
    if (::stat(track.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        // Just the direct parent is compared: with the folder "/t", a target "/t/x" is refused and
        // "/t/sub/x" is not.
        if (!sameFile(parentOf(written), track))
            return {};
        return QStringLiteral("Cannot write \"%1\": it lies in the folder \"%2\" of the track "
                              "files being read, where nothing is written.")
            .arg(target, trackPath);
    }
    if (sameFile(written, track))
        return QStringLiteral("Cannot write \"%1\": it is the track file \"%2\" itself, which is "
                              "never written.")
            .arg(target, trackPath);
    // The suffixes go on the resolved name, so a track file given through a link is matched with
    // the companions beside the real file.
    for (const char* suffix : companionSuffixes) {
        if (sameFile(written, track + suffix))
            return QStringLiteral("Cannot write \"%1\": it is \"%2\", a file SQLite keeps "
                                  "beside the track file \"%3\"; it is never written.")
                .arg(target, fromNativeName(track + suffix), trackPath);
    }
    return {};
}

} // namespace store
