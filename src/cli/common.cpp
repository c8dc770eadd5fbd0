#include "cli/common.h"

#include "io/savefile.h"
#include "geo/log.h"
#include "store/database.h"

#include <cstdio>

namespace cli {

namespace {
bool debugEnabled = false;
} // namespace

void toLog(const QString& text)
{
    if (debugEnabled)
        geo::writeStandardError(text);
}

int runCommand(QCommandLineParser& parser, const QStringList& args,
               const std::function<void()>& body)
{
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("debug"), QStringLiteral("Write the debug log to standard error.")});
    if (!parser.parse(args)) {
        geo::writeStandardError(parser.errorText() + QLatin1Char('\n') + parser.helpText());
        return WrongUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return Done;
    }
    debugEnabled = parser.isSet(QStringLiteral("debug")) || geo::debugFromEnvironment();
    try {
        body();
        return Done;
    } catch (const UsageError& e) {
        geo::writeStandardError(QString::fromUtf8(e.what()) + QLatin1Char('\n')
                                + parser.helpText());
        return WrongUsage;
    } catch (const std::exception& e) {
        geo::writeStandardError(QString::fromUtf8(e.what()));
        return Failed;
    }
}

QStringList positionals(const QCommandLineParser& parser, int count)
{
    const QStringList values = parser.positionalArguments();
    if (values.size() != count)
        throw UsageError(
            QStringLiteral("Expected %1 argument(s), got %2.").arg(count).arg(values.size()));
    return values;
}

void addRangeOptions(QCommandLineParser& parser)
{
    parser.addOption(
        {QStringLiteral("day"), QStringLiteral("One whole day."), QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("from"), QStringLiteral("First day of a range."),
                      QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("to"), QStringLiteral("Last day of a range (included)."),
                      QStringLiteral("YYYY-MM-DD")});
}

QDate parseDate(const QString& text, const QString& what)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError(
            QStringLiteral("%1: \"%2\" is not a date of the form YYYY-MM-DD.").arg(what, text));
    return date;
}

store::StampRange rangeFrom(const QCommandLineParser& parser)
{
    const bool day = parser.isSet(QStringLiteral("day"));
    const bool from = parser.isSet(QStringLiteral("from"));
    const bool to = parser.isSet(QStringLiteral("to"));
    if (day && !from && !to)
        return store::dayRange(
            parseDate(parser.value(QStringLiteral("day")), QStringLiteral("--day")));
    if (!day && from && to)
        return store::dateRange(
            parseDate(parser.value(QStringLiteral("from")), QStringLiteral("--from")),
            parseDate(parser.value(QStringLiteral("to")), QStringLiteral("--to")));
    throw UsageError(QStringLiteral("Give either --day, or both --from and --to."));
}

void addOutputOption(QCommandLineParser& parser)
{
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                      QStringLiteral("Write to FILE instead of standard output."),
                      QStringLiteral("FILE")});
}

void writeOutput(const QCommandLineParser& parser, const QByteArray& bytes)
{
    streamOutput(parser, [&](const Sink& sink) {
        sink(bytes.constData(), bytes.size());
        return true;
    });
}

void streamOutput(const QCommandLineParser& parser, const std::function<bool(const Sink&)>& write)
{
    if (!parser.isSet(QStringLiteral("output"))) {
        const Sink toStdout = [](const char* data, qsizetype size) {
            if (std::fwrite(data, 1, size_t(size), stdout) != size_t(size))
                throw Failure(QStringLiteral("Cannot write to standard output."));
        };
        if (write(toStdout) && std::fflush(stdout) != 0)
            throw Failure(QStringLiteral("Cannot write to standard output."));
        return;
    }
    // Destroyed uncommitted when write fails or finds nothing: the target
    // keeps what it held.
    io::AtomicSave file(parser.value(QStringLiteral("output")));
    if (write([&](const char* data, qsizetype size) { file.write(data, size); }))
        file.commit();
}

int runRangeExport(const QStringList& args, const QString& description, const QString& logLine,
                   const std::function<void(const QCommandLineParser&, const store::Database&,
                                            store::StampRange)>& write)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The track file."));
    addRangeOptions(parser);
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const store::StampRange range = rangeFrom(parser);
        refuseTrackFileAsOutput(parser, path);
        toLog(QStringLiteral("OpenFile: ") + path);
        const store::Database db = store::Database::open(path);
        toLog(logLine);
        toLog(store::rangeRowsQuery(range));
        write(parser, db, range);
    });
}

void refuseTrackFileAsOutput(const QCommandLineParser& parser, const QString& trackPath)
{
    if (parser.isSet(QStringLiteral("output"))
        && io::isSameFile(parser.value(QStringLiteral("output")), trackPath))
        throw UsageError(
            QStringLiteral("The output \"%1\" is the track file itself; it is never written.")
                .arg(parser.value(QStringLiteral("output"))));
}

} // namespace cli
