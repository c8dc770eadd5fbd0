#pragma once

#include <QByteArray>

#include <optional>

namespace store {

// A track file may lie deeper than SQLite's limit on a path (512 bytes on
// Linux). Such a file is named to SQLite through its folder, held open by
// the connection: "/proc/self/fd/N/NAME". The name is short whatever the
// folder's path, and the kernel follows the descriptor's link when SQLite
// opens the file, its -wal, -shm or -journal beside it.

// The longest path SQLite opens: its limit less the "-journal" it appends.
int longestPath();

// The folder of a real path: all before its last '/', or "/".
QByteArray folderOf(const QByteArray& real);

// The real file named through its folder, held open by descriptor folder
// from now on: the caller closes it once SQLite is done with the file.
struct HeldFolder {
    int folder = -1;
    QByteArray name; // "/proc/self/fd/N/NAME"
};
// None where that does not reach the same file (no /proc, say), or SQLite
// cannot keep such a name.
std::optional<HeldFolder> holdFolder(const QByteArray& real);

// The name of the SQLite VFS that opens a name in a held folder as it is;
// none where SQLite has no unix VFS.
const char* heldFolderVfs();

// The path of a file SQLite names, as the user knows it: a name in a held
// folder with that folder's own path.
QByteArray outsideName(const QByteArray& file);

} // namespace store
