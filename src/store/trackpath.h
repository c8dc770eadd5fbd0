#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// Where a track file really is, and the files SQLite keeps beside it.
namespace store {

// The files SQLite keeps beside a track file, named by these suffixes: the
// newest rows of a write-ahead-log file (-wal) and their index (-shm), and
// the journal of a write in progress or interrupted (-journal).
inline constexpr std::array<const char*, 3> companionSuffixes{"-wal", "-shm", "-journal"};

// The real path of path, links and "." and ".." resolved, as the system's
// bytes; empty with errno set when there is none (missing, a link loop, a
// folder that may not be entered).
QByteArray realPath(const QString& path);

// What the system's errno says about a path, in words for a message: "no
// such file", "permission denied", "too many levels of symbolic links"...
QString pathErrorReason(int error);

// Why target must not be written while trackPath is the track file: it is
// the track file itself or one of the files SQLite keeps beside it, by
// whatever path, link or hard link it is named; a target that does not exist
// yet is compared through its folder. A trackPath that is a folder of track
// files refuses every target in it. The message names target and the file;
// empty when target is none of them.
QString trackFileClash(const QString& target, const QString& trackPath);

} // namespace store
