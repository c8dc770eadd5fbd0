#pragma once

#include "store/history.h"
#include "store/source.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace cli {

// FILE of a command: a track file or a folder of them, opened as the window
// opens it (store::History), except that a track file builds no day index:
// one job reads the file once with the plain queries, where the index's
// pass would only add to it. An index the cache kept for the file is used
// all the same, as it costs no pass. Opening a folder logs the files that
// joined and tells on standard error which files it left out and why.
// The help of the FILE argument.
QString trackArgumentHelp();
// FILE, and --no-cache (read and keep no day index in the cache, which
// runCommand() then switches off): what every command that reads a track
// takes.
void addTrackArgument(QCommandLineParser& parser);

class Track {
public:
    // indexing Build is for a command that reads the whole history and
    // keeps what it learns in the cache: the index is then built once and
    // kept with it.
    explicit Track(const QString& path, store::Indexing indexing = store::Indexing::None);
    store::Source source() const { return history_.source(); }
    // Every fix of the file or the folder.
    qint64 total() const { return history_.total(); }
    // The track files read.
    QStringList filePaths() const { return history_.filePaths(); }

private:
    store::History history_;
};

} // namespace cli
