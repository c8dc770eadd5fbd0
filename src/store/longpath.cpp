#include "store/longpath.h"

#include <sqlite3.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

constexpr char heldFolders[] = "/proc/self/fd/";

bool inHeldFolder(const char* name)
{
    return std::strncmp(name, heldFolders, sizeof heldFolders - 1) == 0;
}

// SQLite's unix VFS follows every link of a name it is given, which would
// turn a name in a held folder back into the long path it stands for. This
// VFS is the unix one but for that: such a name stays as it is.
sqlite3_vfs* unixVfs = nullptr;

int keepHeldFolderNames(sqlite3_vfs*, const char* name, int size, char* out)
{
    if (!inHeldFolder(name))
        return unixVfs->xFullPathname(unixVfs, name, size, out);
    const size_t length = std::strlen(name);
    if (length >= size_t(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

} // namespace

int longestPath()
{
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return (vfs ? vfs->mxPathname : 512) - int(std::strlen("-journal"));
}

QByteArray folderOf(const QByteArray& real)
{
    const qsizetype slash = real.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : real.left(slash);
}

// Registered once (never as the default).
const char* heldFolderVfs()
{
    static const char* const name = []() -> const char* {
        static sqlite3_vfs vfs;
        unixVfs = sqlite3_vfs_find("unix");
        if (!unixVfs)
            return nullptr;
        vfs = *unixVfs;
        vfs.pNext = nullptr;
        vfs.zName = "drovanta-held-folder";
        vfs.xFullPathname = &keepHeldFolderNames;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
    }();
    return name;
}

std::optional<HeldFolder> holdFolder(const QByteArray& real)
{
    if (!heldFolderVfs())
        return std::nullopt;
    // O_PATH: the folder is only named through, never read.
    const int fd = ::open(folderOf(real).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const QByteArray held = QByteArray(heldFolders) + QByteArray::number(fd) + '/'
                            + real.mid(real.lastIndexOf('/') + 1);
    struct stat viaFolder {}, direct {};
    if (held.size() > longestPath() || ::stat(held.constData(), &viaFolder) != 0
        || ::stat(real.constData(), &direct) != 0 || viaFolder.st_dev != direct.st_dev
        || viaFolder.st_ino != direct.st_ino) {
        ::close(fd);
        return std::nullopt;
    }
    return HeldFolder{fd, held};
}

QByteArray outsideName(const QByteArray& file)
{
    if (!inHeldFolder(file.constData()))
        return file;
    const qsizetype slash = file.indexOf('/', qsizetype(sizeof heldFolders - 1));
    char folder[PATH_MAX];
    const ssize_t length =
        slash < 0 ? -1 : ::readlink(file.left(slash).constData(), folder, sizeof folder);
    if (length <= 0 || length >= ssize_t(sizeof folder))
        return file;
    return QByteArray(folder, length) + file.mid(slash);
}

} // namespace store
