#pragma once

#include "store/database.h"
#include "store/fingerprint.h"

namespace store {

// How a track file stood on disk when it was read, to tell cheaply before
// each action whether another program (the phone's sync tool, a copy) wrote
// to it since: the snapshot of the file and of its -wal, and the
// connection's data version, which SQLite moves on every commit of another
// connection even where the clock is too coarse to show it. A connection
// that may no longer match its file must be opened anew.
class ChangeWatch {
public:
    ChangeWatch() = default;
    // Taken before the connection reads what it will keep (the day index),
    // so that a write during that read shows as a change at the next check.
    static ChangeWatch take(const Database& db);

    // Whether the file changed since take(); a file that cannot be examined
    // any more (deleted, locked) counts as changed.
    bool changed(const Database& db) const;

private:
    static FileSnapshot filesOf(const Database& db);
    static qint64 dataVersion(const Database& db);

    FileSnapshot files_;
    qint64 dataVersion_ = -1;
};

} // namespace store
