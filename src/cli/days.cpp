/*
 * Lists the fixes per day of one month. The month argument is checked first, then the track is
 * opened, its fixes are counted by day in the chosen zone, and the formatted entries are gathered
 * into one block for standard output.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/track.h"

#include "nav/month.h"
#include "store/database.h"

#include <QLocale>

namespace cli {

int runDays(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the day list of a month: the fixes of each day, then the month's total."));
    addTrackArgument(parser);
    parser.addPositionalArgument(QStringLiteral("YYYY-MM"), QStringLiteral("The month."));
    addZoneOption(parser);
    return runCommand(parser, args, [&] {
        const QStringList values = positionals(parser, 2);
        const QDate month = dateFromText(values[1], QStringLiteral("yyyy-MM"));
        // Checked before the track is opened: 2024-13 ends here as a usage error with exit status
        // 2.
        if (!month.isValid())
            throw UsageError(
                QStringLiteral("\"%1\" is not a month of the form YYYY-MM.").arg(values[1]));
        const QTimeZone zone = zoneFrom(parser);
        toLog(QStringLiteral("OpenFile: ") + values[0]);
        // Named, so that the track stays open through the count below.
        const Track track(values[0]);
        toLog(QStringLiteral("Scan current month"));
        const auto counts = nav::countDaysOfMonth(track.source(), month.year(), month.month(), zone);
        QByteArray text;
        for (const QString& entry : nav::dayListEntries(month, counts, QLocale::system()))
            text += entry.toLocal8Bit() + '\n';
        writeStandardOutput(text);
    });
}

} // namespace cli
