#include "cli/commands.h"
#include "cli/common.h"

#include "map/range.h"

namespace cli {

// The options the window's check boxes give, shared with the stats command.
void addDrawOptions(QCommandLineParser& parser)
{
    parser.addOption(
        {QStringLiteral("speed-colors"),
         QStringLiteral("Colour segments by speed (\"Use one track color (Red)\" cleared).")});
    parser.addOption({QStringLiteral("no-thinning"),
                      QStringLiteral("Draw every close fix (\"Optimize long tracks\" cleared).")});
    addRangeOptions(parser);
}

map::Drawing drawFromArguments(const QCommandLineParser& parser)
{
    const QString path = positionals(parser, 1).at(0);
    const store::StampRange range = rangeFrom(parser);
    map::DrawOptions options;
    options.oneColor = !parser.isSet(QStringLiteral("speed-colors"));
    options.optimize = !parser.isSet(QStringLiteral("no-thinning"));
    toLog(QStringLiteral("OpenFile: ") + path);
    const store::Database db = store::Database::open(path);
    std::optional<map::Drawing> drawing =
        map::drawRange(db, range, options, map::Credentials::load(), toLog);
    if (!drawing)
        throw Failure(QString::fromLatin1(map::noTrack));
    return std::move(*drawing);
}

int runPage(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the map page of a day or a date range, as the viewer loads it."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The track file."));
    addDrawOptions(parser);
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        refuseTrackFileAsOutput(parser, positionals(parser, 1).at(0));
        writeOutput(parser, drawFromArguments(parser).html);
    });
}

} // namespace cli
