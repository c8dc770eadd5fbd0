#include "cli/track.h"

#include "cli/common.h"

namespace cli {

QString trackArgumentHelp()
{
    return QStringLiteral("The track file, or a folder of track files read as one.");
}

Track::Track(const QString& path)
{
    if (!store::isFolderPath(path)) {
        file_.emplace(store::Database::open(path));
        return;
    }
    folder_.open(path);
    for (const QString& file : folder_.filePaths())
        toLog(store::joinedLogLine(file));
    if (const QString overlaps = store::overlapMessage(folder_.overlaps()); !overlaps.isEmpty())
        toLog(overlaps);
    if (const QString left = store::passedOverMessage(path, folder_.passedOver()); !left.isEmpty())
        printNote(left);
}

store::Source Track::source() const
{
    return file_ ? store::Source(*file_) : folder_.source();
}

qint64 Track::total() const
{
    return file_ ? file_->getSQLCount(store::totalCountQuery()) : folder_.total();
}

QStringList Track::filePaths() const
{
    return file_ ? QStringList{file_->path()} : folder_.filePaths();
}

} // namespace cli
