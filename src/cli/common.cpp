/*
 * Carries what the commands share: parsing, help and exit statuses, options read into checked
 * values, and output to a stream or file. A command adds its options to a parser and hands its
 * work to runCommand() as a body; the readers here throw UsageError from within it, and
 * runCommand() turns that into a message and a status. runRangeExport() is the whole sequence for
 * a command that writes a day or date range of a track. Output goes through streamOutput(), which
 * replaces a target file only once the writer reports success.
 */
#include "cli/common.h"

#include "cli/track.h"

#include "io/savefile.h"
#include "geo/log.h"
#include "store/database.h"
#include "store/indexcache.h"
#include "store/nativename.h"
#include "store/trackpath.h"

#include <QCoreApplication>

#include <cstdio>

namespace cli {

namespace {

// Set by runCommand() after the arguments are parsed; until then toLog() prints nothing.
bool debugEnabled = false;

// Qt's usage line names the program by the path it was started with and knows
// nothing of the command: name both as the user types them.
QString helpText(const QCommandLineParser& parser, const QStringList& args)
{
    // Only the program part of Qt's line is replaced, by the last word of args[0], so the rest of
    // the usage line stays as Qt built it. Text that does not start as expected is returned
    // unchanged.
    QString text = parser.helpText();
    const QString qtUsage = QStringLiteral("Usage: ") + QCoreApplication::arguments().constFirst();
    if (text.startsWith(qtUsage + QLatin1Char(' ')))
        text.replace(0, qtUsage.size(),
                     QStringLiteral("Usage: drovanta-tracks ")
                         + args.constFirst().section(' ', -1));
    return text;
}

// File names in messages keep the bytes they were given with.
void printError(const QString& text)
{
    geo::writeStandardErrorBytes(store::toNativeName(text));
}

// "-2020-01" looks like a bundle of one-letter options to the parser, but no
// option here is a digit: such an argument is a value.
bool looksLikeNegativeValue(const QString& arg)
{
    // "-5" is a value, "-o" an option, and a lone "-" is left to the parser.
    return arg.size() > 1 && arg[0] == QLatin1Char('-') && arg[1].isDigit();
}

// Parses args; when that fails over arguments that look like options only
// because they start with "-" and a digit, parses again with them handed on
// as positional arguments, after "--" and in their order.
bool parseArguments(QCommandLineParser& parser, const QStringList& args)
{
    if (parser.parse(args))
        return true;
    QStringList options;
    QStringList values;
    // args[0] is the program name and has to stay first, as the parser skips it. With "track
    // -2020-01 --csv" after it, options gets "track --csv" and values "-2020-01", and the second
    // parse reads "track --csv -- -2020-01".
    for (qsizetype i = 0; i < args.size(); ++i)
        (i > 0 && looksLikeNegativeValue(args[i]) ? values : options) << args[i];
    // Nothing to move, or the user has already marked the positional arguments: the parser still
    // holds the error of the first parse for the caller to print.
    if (values.isEmpty() || options.contains(QStringLiteral("--")))
        return false;
    if (parser.parse(options + QStringList{QStringLiteral("--")} + values))
        return true;
    parser.parse(args); // the first error is the one to report
    return false;
}

} // namespace

void toLog(const QString& text)
{
    if (debugEnabled)
        printError(text);
}

// Unlike toLog(), prints whether or not the debug log is on.
void printNote(const QString& text)
{
    printError(text);
}

// The command's own options have to be in the parser before this call, since parsing happens here;
// body runs only after it succeeded and may then read the values. Exceptions from body end here as
// an exit status: UsageError prints its message with the help text, other standard exceptions the
// message alone.
int runCommand(QCommandLineParser& parser, const QStringList& args,
               const std::function<void()>& body)
{
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("debug"), QStringLiteral("Write the debug log to standard error.")});
    if (!parseArguments(parser, args)) {
        printError(parser.errorText() + QLatin1Char('\n') + helpText(parser, args));
        return WrongUsage;
    }
    debugEnabled = parser.isSet(QStringLiteral("debug")) || geo::debugFromEnvironment();
    // Only the commands that read a track take --no-cache (addTrackArgument()).
    if (parser.optionNames().contains(QStringLiteral("no-cache")))
        store::IndexCache::setEnabled(false);
    try {
        // --help wins before body checks any argument, so it works without the positional ones. It
        // is asked-for output and goes to standard output, where help after an error goes to
        // standard error; a failed write meets the same handlers as body.
        if (parser.isSet(QStringLiteral("help")))
            writeStandardOutput(store::toNativeName(helpText(parser, args)));
        else
            body();
        return Done;
    } catch (const UsageError& e) {
        printError(store::fromNativeName(e.what()) + QLatin1Char('\n') + helpText(parser, args));
        return WrongUsage;
    } catch (const std::exception& e) {
        printError(store::fromNativeName(e.what()));
        return Failed;
    }
}

// The count has to match exactly, so a forgotten argument and a surplus one are both refused. With
// the check passed, callers may index up to count - 1.
QStringList positionals(const QCommandLineParser& parser, int count)
{
    const QStringList values = parser.positionalArguments();
    if (values.size() != count)
        throw UsageError(
            QStringLiteral("Expected %1 argument(s), got %2.").arg(count).arg(values.size()));
    return values;
}

void addZoneOption(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("tz"),
                      QStringLiteral("Days of this time zone: an IANA name such as Europe/Moscow, "
                                     "\"local\" for this computer's zone, or UTC (the default)."),
                      QStringLiteral("ZONE")});
}

// The option has no default in the parser, so without --tz the name looked up is empty.
QTimeZone zoneFrom(const QCommandLineParser& parser)
{
    const QString name = parser.value(QStringLiteral("tz"));
    const std::optional<QTimeZone> zone = store::timeZoneNamed(name);
    if (!zone)
        throw UsageError(QStringLiteral("--tz: \"%1\" is not a time zone; give an IANA name such "
                                        "as Europe/Moscow, \"local\" or UTC.")
                             .arg(name));
    return *zone;
}

void addUnitsOption(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("units"),
                      QStringLiteral("Distances and speeds in km and km/h (km, the default) or in "
                                     "miles and mph (mi)."),
                      QStringLiteral("UNITS"), QStringLiteral("km")});
}

// Without --units the value is the option's default "km", which passes through the same lookup as
// a typed one.
geo::Units unitsFrom(const QCommandLineParser& parser)
{
    const QString name = parser.value(QStringLiteral("units"));
    const std::optional<geo::Units> units = geo::unitsNamed(name);
    if (!units)
        throw UsageError(QStringLiteral("--units takes km or mi, not \"%1\".").arg(name));
    return *units;
}

// Brings --tz along, so a command that calls this needs no addZoneOption(). The parser cannot
// express which options exclude each other; rangeFrom() checks that.
void addRangeOptions(QCommandLineParser& parser)
{
    parser.addOption(
        {QStringLiteral("day"), QStringLiteral("One whole day."), QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("from"), QStringLiteral("First day of a range."),
                      QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("to"), QStringLiteral("Last day of a range (included)."),
                      QStringLiteral("YYYY-MM-DD")});
    addZoneOption(parser);
}

// Returns an invalid date for text that does not match. The first character is tested here because
// Qt's year format can take a leading minus sign.
QDate dateFromText(const QString& text, const QString& format)
{
    if (text.isEmpty() || !text[0].isDigit())
        return {};
    return QDate::fromString(text, format);
}

// what names the option in the message, so the user sees which of several dates was wrong.
QDate parseDate(const QString& text, const QString& what)
{
    const QDate date = dateFromText(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError(
            QStringLiteral("%1: \"%2\" is not a date of the form YYYY-MM-DD.").arg(what, text));
    return date;
}

// Accepts just two combinations, --day alone or --from with --to; --from alone or --day with --to
// falls through to the last throw. Equal dates pass, as the last day is included: --from and --to
// of the same date give that one day.
store::StampRange rangeFrom(const QCommandLineParser& parser)
{
    const bool day = parser.isSet(QStringLiteral("day"));
    const bool from = parser.isSet(QStringLiteral("from"));
    const bool to = parser.isSet(QStringLiteral("to"));
    if (day && !from && !to)
        return store::dayRange(
            parseDate(parser.value(QStringLiteral("day")), QStringLiteral("--day")),
            zoneFrom(parser));
    if (!day && from && to) {
        const QDate first = parseDate(parser.value(QStringLiteral("from")), QStringLiteral("--from"));
        const QDate last = parseDate(parser.value(QStringLiteral("to")), QStringLiteral("--to"));
        if (first > last)
            throw UsageError(QStringLiteral("--from %1, --to %2: the start date is after the end date.")
                                 .arg(parser.value(QStringLiteral("from")),
                                      parser.value(QStringLiteral("to"))));
        return store::dateRange(first, last, zoneFrom(parser));
    }
    throw UsageError(QStringLiteral("Give either --day, or both --from and --to."));
}

void addCsvOption(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("csv"),
                      QStringLiteral("Comma-separated values (RFC 4180) with a header line.")});
}

void addOutputOption(QCommandLineParser& parser)
{
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                      QStringLiteral("Write to FILE instead of standard output."),
                      QStringLiteral("FILE")});
}

// Empty bytes are allowed: fwrite() then returns 0, which equals the size, and the flush and error
// checks still run. streamOutput() ends with such a call.
void writeStandardOutput(const QByteArray& bytes)
{
    // Flushed here, so that a full disk or a closed pipe is told now and not
    // lost at exit.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Failure(QStringLiteral("Cannot write to standard output."));
}

// The writer returns true even for empty bytes, so an output file is then replaced by an empty
// one.
void writeOutput(const QCommandLineParser& parser, const QByteArray& bytes)
{
    streamOutput(parser, [&](const Sink& sink) {
        sink(bytes.constData(), bytes.size());
        return true;
    });
}

// write may call the sink many times, so the output need not be held in memory at once. It returns
// true to keep the result and false when there is nothing to keep. That choice fully counts only
// for a file: bytes already sent to standard output cannot be taken back.
void streamOutput(const QCommandLineParser& parser, const std::function<bool(const Sink&)>& write)
{
    if (!parser.isSet(QStringLiteral("output"))) {
        const Sink toStdout = [](const char* data, qsizetype size) {
            if (std::fwrite(data, 1, size_t(size), stdout) != size_t(size))
                throw Failure(QStringLiteral("Cannot write to standard output."));
        };
        if (write(toStdout))
            writeStandardOutput({}); // flushes and checks the stream
        return;
    }
    // Destroyed uncommitted when write fails or finds nothing: the target
    // keeps what it held.
    io::AtomicSave file(parser.value(QStringLiteral("output")));
    if (write([&](const char* data, qsizetype size) { file.write(data, size); }))
        file.commit();
}

// Arguments, range and output name are checked before the track is opened, so wrong usage is told
// without reading it. The lambda may hold parser and the parameters by reference because
// runCommand() calls it before returning.
int runRangeExport(const QStringList& args, const QString& description, const QString& logLine,
                   const std::function<void(const QCommandLineParser&, const store::Source&,
                                            store::StampRange)>& write)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    addTrackArgument(parser);
    addRangeOptions(parser);
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const store::StampRange range = rangeFrom(parser);
        refuseTrackFileAsOutput(parser, path);
        toLog(QStringLiteral("OpenFile: ") + path);
        const Track track(path);
        toLog(logLine);
        const store::Source source = track.source();
        for (const QString& query : source.rowsQueries(range))
            toLog(query);
        write(parser, source, range);
    });
}

// Has to run before streamOutput() gets to the output file, or an export could replace the track
// it reads. The clash text is itself the message, and empty means none.
void refuseTrackFileAsOutput(const QCommandLineParser& parser, const QString& trackPath)
{
    if (!parser.isSet(QStringLiteral("output")))
        return;
    const QString clash = store::trackFileClash(parser.value(QStringLiteral("output")), trackPath);
    if (!clash.isEmpty())
        throw UsageError(clash);
}

} // namespace cli
