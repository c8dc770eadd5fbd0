/*
 * Reads and replaces single files of the cache by path, turning system failures into a result and
 * a reason text. take() goes through read(), hands the bytes to the caller's decoder and calls
 * markUsed() only once they are accepted. write() makes the folder, fills a new file beside the
 * target and renames it into place. No descriptor outlives a call, and the path is the only state
 * an object holds.
 */
#include "store/cachefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

constexpr qint64 secondsPerDay = 86400;

// Creates folder with every level of it that is not there, each readable by
// the user only: what days the car drove is the user's own business.
bool makeFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    struct stat info {};
    if (::stat(path.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // Starts past the root slash: for "/home/u/c" it tries "/home", "/home/u", then the whole
    // path, when no slash is left and at is -1.
    for (qsizetype at = path.indexOf('/', 1);; at = path.indexOf('/', at + 1)) {
        const QByteArray level = at < 0 ? path : path.left(at);
        if (::mkdir(level.constData(), 0700) == 0)
            ::chmod(level.constData(), 0700); // whatever the umask
        else if (errno != EEXIST)
            return false;
        if (at < 0)
            break;
    }
    // EEXIST comes for a plain file at the name too, so only this look tells whether the last
    // level is a folder.
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno; the caller reports errno, so it needs one here.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A name for the piece of a write: the file's name and six letters or
// digits, as prune() knows the piece of a write that never finished.
QByteArray pieceName(const QByteArray& name)
{
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray piece = name + '.';
    // sizeof counts the closing zero: 63 - 1 gives bounded(62), an index from 0 to 61.
    for (int i = 0; i < 6; ++i)
        piece += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return piece;
}

} // namespace

CacheFile::Found CacheFile::read(qint64 largest, QByteArray& bytes, QString& why) const
{
    bytes.clear();
    const QByteArray name = QFile::encodeName(path_);
    // Not blocking: a pipe at the name is no file, not a wait for a writer.
    const int fd =
        ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // ELOOP is how O_NOFOLLOW reports a link at the last name; ENOTDIR means a level above it
        // is no folder.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            return Found::Nothing;
        why = qt_error_string(errno);
        return Found::Unreadable;
    }
    struct stat info {};
    Found found = Found::Read;
    // Asked of the open descriptor, not the name, so the file judged is the one read even if the
    // name is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        why = qt_error_string(errno);
        found = Found::Unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        found = Found::Nothing;
    } else if (info.st_size > largest) {
        why = QStringLiteral("the entry is damaged");
        found = Found::TooLarge;
    } else {
        bytes.resize(qsizetype(info.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = qt_error_string(errno);
                found = Found::Unreadable;
                break;
            }
            // End of file before the announced size: with 100 bytes announced and 60 there, the
            // result is 60 bytes and still Read.
            if (n == 0)
                break;
            got += n;
        }
        // A file cut short meanwhile is read as it is now.
        bytes.truncate(got);
    }
    ::close(fd);
    if (found != Found::Read)
        bytes.clear();
    return found;
}

bool CacheFile::take(qint64 largest, const Decode& decode, QString& why) const
{
    why.clear();
    QByteArray bytes;
    switch (read(largest, bytes, why)) {
    case Found::Nothing:
    case Found::Unreadable:
        // An empty why is how the caller tells no usable file from a refused one, so the system's
        // reason is dropped.
        why.clear();
        return false;
    case Found::TooLarge:
        return false;
    case Found::Read:
        break;
    }
    // A refused file keeps its old time, so failed use does not hold off its pruning.
    if (!decode(bytes, why))
        return false;
    markUsed();
    return true;
}

bool CacheFile::write(const QByteArray& bytes, QString& why) const
{
    const QString where = QFileInfo(path_).absolutePath();
    if (!makeFolder(where)) {
        why = QStringLiteral("cannot create the folder \"%1\"").arg(where);
        return false;
    }
    const QByteArray name = QFile::encodeName(path_);
    QByteArray piece;
    int fd = -1;
    // O_EXCL refuses a name already taken, and only that is worth another name; any other error
    // would come again.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        piece = pieceName(name);
        fd = ::open(piece.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    const auto fail = [&](int error) {
        why = QStringLiteral("\"%1\": %2").arg(path_, qt_error_string(error));
        return false;
    };
    if (fd < 0)
        return fail(errno);
    // The bytes are synced before the rename, so that the name does not come to stand for contents
    // not yet on disk.
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Kept at once, since close() and unlink() may change errno. It means something only when
    // written is false.
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    // rename() replaces what is at the name, a link too, never what a link
    // points at.
    if (written && ::rename(piece.constData(), name.constData()) == 0)
        return true;
    // Still written here means the rename failed, and errno is its own until unlink() runs.
    if (written)
        error = errno;
    ::unlink(piece.constData());
    return fail(error);
}

void CacheFile::markUsed() const
{
    const QByteArray name = QFile::encodeName(path_);
    struct stat info {};
    // A file 86400 seconds old is left alone, one of 86401 is set to now. A failure is ignored:
    // the file merely keeps its older time.
    if (::fstatat(AT_FDCWD, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(info.st_mode)
        && info.st_mtim.tv_sec < QDateTime::currentSecsSinceEpoch() - secondsPerDay)
        ::utimensat(AT_FDCWD, name.constData(), nullptr, AT_SYMLINK_NOFOLLOW);
}

// lstat() looks at the link itself, so a regular file at path stays. False also when the link
// could not be removed.
bool removeLinkAt(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    return ::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode)
           && ::unlink(name.constData()) == 0;
}

} // namespace store
