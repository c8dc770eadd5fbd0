/*
 * Turns the command line into a call of one command's run function. The arguments are decoded from
 * the raw bytes, the program's own help and version options are answered first, and the remaining
 * first word is looked up in the table of commands. The program name and the command are then
 * joined into one entry before the list is passed on, and what the command returns becomes the
 * exit code.
 */
#include "cli/commands.h"
#include "cli/common.h"

#include "store/indexcache.h"
#include "store/nativename.h"

#include "product.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// One row of the table: name is matched exactly, case included, while arguments and summary only
// feed the usage text.
struct Command {
    const char* name;
    const char* arguments;
    const char* summary;
    int (*run)(const QStringList&);
};

// The one list of commands: it dispatches, and the usage text (from which
// the manual page takes its command list) is written from it.
const Command commands[] = {
    {"count", "FILE", "total number of fixes", cli::runCount},
    {"days", "FILE YYYY-MM", "the day list of a month", cli::runDays},
    {"page", "FILE RANGE", "the map page of a day or range", cli::runPage},
    {"stats", "FILE RANGE", "the trip statistics of a day or range", cli::runStats},
    {"kml", "FILE RANGE", "the KML document of a day or range", cli::runKml},
    {"gpx", "FILE RANGE", "the GPX document of a day or range, with times", cli::runGpx},
    {"trips", "FILE RANGE [--csv]", "the trips of a day or range, or a mileage log", cli::runTrips},
    {"places", "FILE [--csv]", "the places where the car stood: home, work, others",
     cli::runPlaces},
    {"visits", "FILE --at LAT,LON", "when the car was at a place: every visit, newest first",
     cli::runVisits},
    {"summary", "FILE [--by month]", "distance, driving time and trips by year, month or day",
     cli::runSummary},
    {"countries", "FILE [--year Y]", "the countries the car was in: days, distance, first and last",
     cli::runCountries},
    {"density", "FILE [--level 13]", "where the car has been: fixes counted in map cells",
     cli::runDensity},
    {"demo", "OUT.db", "write a demo track file", cli::runDemo},
};

QByteArray usage()
{
    QByteArray text = "Usage: drovanta-tracks COMMAND [ARGS...]\n"
                      "\n"
                      "Commands:\n";
    for (const Command& command : commands) {
        const QByteArray head = QByteArray(command.name) + ' ' + command.arguments;
        // Pads name and arguments to 26 characters so that the summaries line up. The longest
        // heads, such as "summary FILE [--by month]", have 25; leftJustified() does not cut a
        // longer one, which would push its own summary out of line.
        text += "  " + head.leftJustified(26) + ' ' + command.summary + '\n';
    }
    text += "\n"
            "RANGE is --day YYYY-MM-DD, or --from YYYY-MM-DD --to YYYY-MM-DD.\n"
            "--tz ZONE|local|UTC takes the days of that time zone (UTC by default).\n"
            "'drovanta-tracks COMMAND --help' tells more.\n"
            "'drovanta-tracks --version' prints the version.\n";
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("drovanta-tracks"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DROVANTA_VERSION));
    // The day indexes kept between runs, in the folder the viewer keeps
    // them in too (--no-cache switches it off).
    store::IndexCache::setFolder(store::IndexCache::defaultFolder());
    // Taken from argv as bytes: QCoreApplication::arguments() would replace
    // the bytes of a file name that are not UTF-8, naming another file.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << store::fromNativeName(QByteArray(argv[i]));
    // The first entry is the program itself, so fewer than two means that no command was given.
    if (args.size() < 2) {
        std::fputs(usage().constData(), stderr);
        return cli::WrongUsage;
    }
    // Only the word right after the program name is looked at here; a --help after a command stays
    // in the list for that command's own parser.
    if (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")
        || args[1] == QLatin1String("--version") || args[1] == QLatin1String("-v")) {
        const bool help = args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h");
        // Help that was asked for goes to standard output, whose failure is thrown. No command's
        // job is running here to handle it, so it is caught on the spot and made an exit code.
        try {
            cli::writeStandardOutput(help ? usage()
                                          : QByteArray("drovanta-tracks " DROVANTA_VERSION "\n"));
        } catch (const cli::Failure& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return cli::Failed;
        }
        return cli::Done;
    }
    const auto command =
        std::find_if(std::begin(commands), std::end(commands),
                     [&](const Command& c) { return args[1] == QLatin1String(c.name); });
    if (command == std::end(commands)) {
        // The name was decoded by fromNativeName, so it is turned back into native bytes for the
        // terminal.
        std::fprintf(stderr, "Unknown command \"%s\".\n\n%s",
                     store::toNativeName(args[1]).constData(), usage().constData());
        return 2;
    }
    // The parser takes the first entry for the program name, so the command moves into it and FILE
    // becomes the first positional argument. For example, "drovanta-tracks", "trips", "a.db",
    // "--csv" becomes "drovanta-tracks trips", "a.db", "--csv".
    args[0] = args[0] + QLatin1Char(' ') + args.takeAt(1);
    return command->run(args);
}
