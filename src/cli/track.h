#pragma once

#include "store/database.h"
#include "store/history.h"
#include "store/source.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

// FILE of a command: a track file, opened for one job as it always was, or a
// folder whose track files are read as one history. Opening a folder logs
// the files that joined and tells on standard error which files it left out
// and why.
// The help of the FILE argument.
QString trackArgumentHelp();

class Track {
public:
    explicit Track(const QString& path);
    store::Source source() const;
    // Every fix of the file or the folder.
    qint64 total() const;
    // The track files read.
    QStringList filePaths() const;

private:
    std::optional<store::Database> file_;
    store::History folder_;
};

} // namespace cli
