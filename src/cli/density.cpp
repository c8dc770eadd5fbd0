/*
 * Counts a track's fixes per cell of the web map at one level and prints a CSV row for each cell
 * or a short text summary. The options are checked inside the job handed to runCommand, before the
 * track is opened. One walk of the history then gives the map, and its grid supplies the cells,
 * the total and the bounds. Either form leaves through writeOutput.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/track.h"

#include "historymap/historymap.h"
#include "pass/historypass.h"
#include "store/indexcache.h"

#include <QLocale>

namespace cli {

int runDensity(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints where the car has been: the fixes counted in the cells of the web map's square "
        "at a level (2^LEVEL cells across the world; 21, the finest, is about 19 m at the "
        "equator), as the viewer's \"Everywhere\" map draws them."));
    addTrackArgument(parser);
    parser.addOption({QStringLiteral("level"),
                      QStringLiteral("The cells' level, 0 to 21 (default 13, about 5 km)."),
                      QStringLiteral("LEVEL"), QStringLiteral("13")});
    addCsvOption(parser);
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        bool ok = false;
        // toInt() gives 0 for text that is no number, and 0 is a valid level, so only ok tells
        // "abc" from "0".
        const int level = parser.value(QStringLiteral("level")).toInt(&ok);
        if (!ok || level < 0 || level > historymap::finestLevel)
            throw UsageError(QStringLiteral("--level takes a level from 0 to %1, not \"%2\".")
                                 .arg(historymap::finestLevel)
                                 .arg(parser.value(QStringLiteral("level"))));
        // Comes before the track is opened, so that a refused output file costs no walk.
        refuseTrackFileAsOutput(parser, path);
        toLog(QStringLiteral("OpenFile: ") + path);
        // With the cache, the map is made once and read from there after.
        const Track track(path, store::IndexCache::enabled() ? store::Indexing::Build
                                                             : store::Indexing::None);
        // The walk that makes the map learns the summary's days too (of the
        // command line's default zone), so that nothing walks the files again.
        const historymap::HistoryMap map =
            pass::learnHistory(track.source(), QTimeZone::utc(), toLog);
        const std::vector<historymap::Cell> cells = map.grid.cellsAt(level);
        if (parser.isSet(QStringLiteral("csv"))) {
            QByteArray out = "level,x,y,south,west,north,east,fixes\r\n";
            for (const historymap::Cell& cell : cells) {
                const historymap::CellXY at = historymap::cellOf(cell.key);
                out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8\r\n")
                           .arg(level)
                           .arg(at.x)
                           .arg(at.y)
                           .arg(historymap::latitudeOfRow(at.y + 1.0, level), 0, 'f', 7)
                           .arg(historymap::longitudeOfColumn(at.x, level), 0, 'f', 7)
                           .arg(historymap::latitudeOfRow(at.y, level), 0, 'f', 7)
                           .arg(historymap::longitudeOfColumn(at.x + 1.0, level), 0, 'f', 7)
                           .arg(cell.count)
                           .toUtf8();
            }
            writeOutput(parser, out);
            return;
        }
        const QLocale locale;
        // The arg() with two strings fills %1 and %2 in one pass and leaves %3 for the level. The
        // cast to qint64 settles which overload of toString() takes the size.
        QString text = QStringLiteral("%1 fixes in %2 cells of level %3\n")
                           .arg(locale.toString(map.grid.fixes()), locale.toString(qint64(cells.size())))
                           .arg(level);
        // Without bounds the text ends after the line with the count.
        if (const auto box = map.grid.bounds())
            text += QStringLiteral("From %1, %2 to %3, %4\n")
                        .arg(box->south, 0, 'f', 5)
                        .arg(box->west, 0, 'f', 5)
                        .arg(box->north, 0, 'f', 5)
                        .arg(box->east, 0, 'f', 5);
        writeOutput(parser, text.toUtf8());
    });
}

} // namespace cli
