#include "cli/commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>

namespace {

const char usage[] = "Usage: drovanta-tracks COMMAND [ARGS...]\n"
                     "\n"
                     "Commands:\n"
                     "  count FILE                 total number of fixes\n"
                     "  days FILE YYYY-MM          the day list of a month\n"
                     "  page FILE RANGE            the map page of a day or range\n"
                     "  stats FILE RANGE           the trip statistics of a day or range\n"
                     "  kml FILE RANGE             the KML document of a day or range\n"
                     "  gpx FILE RANGE             the GPX document of a day or range, with times\n"
                     "  demo OUT.db                write a demo track file\n"
                     "\n"
                     "RANGE is --day YYYY-MM-DD, or --from YYYY-MM-DD --to YYYY-MM-DD.\n"
                     "'drovanta-tracks COMMAND --help' tells more.\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("drovanta-tracks"));
    const std::map<QString, int (*)(const QStringList&)> commands = {
        {QStringLiteral("count"), cli::runCount}, {QStringLiteral("days"), cli::runDays},
        {QStringLiteral("page"), cli::runPage},   {QStringLiteral("stats"), cli::runStats},
        {QStringLiteral("kml"), cli::runKml},     {QStringLiteral("gpx"), cli::runGpx},
        {QStringLiteral("demo"), cli::runDemo},
    };
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")) {
        std::fputs(usage, args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? 2 : 0;
    }
    const auto command = commands.find(args[1]);
    if (command == commands.end()) {
        std::fprintf(stderr, "Unknown command \"%s\".\n\n%s", qPrintable(args[1]), usage);
        return 2;
    }
    args[0] = args[0] + QLatin1Char(' ') + args.takeAt(1);
    return command->second(args);
}
