/*
 * Opens a file or folder as a store::History for the commands and reports what became of a
 * folder's files.
 */
#include "cli/track.h"

#include "cli/common.h"

namespace cli {

QString trackArgumentHelp()
{
    return QStringLiteral("The track file, or a folder of track files read as one.");
}

void addTrackArgument(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), trackArgumentHelp());
    parser.addOption({QStringLiteral("no-cache"),
                      QStringLiteral("Neither use nor keep the day indexes kept in the cache "
                                     "folder (~/.cache/drovanta/index).")});
}

Track::Track(const QString& path, store::Indexing indexing)
{
    // Set before open(), so that the log is in place while the files are opened.
    history_.setLog(toLog);
    history_.open(path, indexing);
    // The messages below concern how several files join, so a single file ends here.
    if (!history_.isFolder())
        return;
    for (const QString& file : history_.filePaths())
        toLog(store::joinedLogLine(file));
    if (const QString overlaps = store::overlapMessage(history_.overlaps()); !overlaps.isEmpty())
        toLog(overlaps);
    // Files left out are a note to the user, whereas joined files and overlaps only go to the log.
    if (const QString left = store::passedOverMessage(path, history_.passedOver()); !left.isEmpty())
        printNote(left);
}

} // namespace cli
