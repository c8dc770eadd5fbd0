#pragma once

#include "geo/units.h"
#include "store/nativename.h"
#include "store/database.h"
#include "store/source.h"
#include "store/stamp.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <stdexcept>

namespace cli {

enum ExitStatus { Done = 0, Failed = 1, WrongUsage = 2 };

// Wrong arguments: reported with the command's usage, exit status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message)
        : std::runtime_error(store::toNativeName(message).toStdString())
    {
    }
};

// A failure already explained to the user: exit status 1.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message)
        : std::runtime_error(store::toNativeName(message).toStdString())
    {
    }
};

// Parses args with parser (adding --help and --debug), runs body, and turns
// every error into a message on standard error and the exit status.
int runCommand(QCommandLineParser& parser, const QStringList& args,
               const std::function<void()>& body);

// The positional arguments, exactly count of them, else UsageError.
QStringList positionals(const QCommandLineParser& parser, int count);

// --tz ZONE|local|UTC: the time zone whose days the dates mean (UTC without it).
void addZoneOption(QCommandLineParser& parser);
QTimeZone zoneFrom(const QCommandLineParser& parser);

// --units km|mi: distances and speeds in kilometres and km/h (the default)
// or in miles and mph.
void addUnitsOption(QCommandLineParser& parser);
geo::Units unitsFrom(const QCommandLineParser& parser);

// --day YYYY-MM-DD, or --from YYYY-MM-DD --to YYYY-MM-DD (both days
// included), with --tz.
void addRangeOptions(QCommandLineParser& parser);
store::StampRange rangeFrom(const QCommandLineParser& parser);
QDate parseDate(const QString& text, const QString& what);
// The date text gives in format ("yyyy-MM-dd", "yyyy-MM"), or an invalid
// one; a sign is refused, as Qt would read "-2020" as a year before Christ.
QDate dateFromText(const QString& text, const QString& format);

// Writes bytes to standard output and flushes it; Failure "Cannot write to
// standard output." when not all of them got there.
void writeStandardOutput(const QByteArray& bytes);
// --csv: comma-separated values (RFC 4180) with a header line.
void addCsvOption(QCommandLineParser& parser);
// -o OUT: write atomically to OUT, or to standard output without it.
void addOutputOption(QCommandLineParser& parser);
void writeOutput(const QCommandLineParser& parser, const QByteArray& bytes);
// The same for a document made piece by piece: write hands each piece to the
// sink it is given and returns whether a document was made. OUT is replaced
// only then, and only when write did not throw.
using Sink = std::function<void(const char* data, qsizetype size)>;
void streamOutput(const QCommandLineParser& parser, const std::function<bool(const Sink&)>& write);
// -o naming the track file, or a file SQLite keeps beside it, would replace
// fixes with the output: UsageError.
void refuseTrackFileAsOutput(const QCommandLineParser& parser, const QString& trackPath);

// A command that writes the document of a range of a track file or folder:
// FILE, the range options and -o, the refusal of a track file as output,
// then "OpenFile: FILE" and what the command logs before its query (such as
// "export to KML") and the queries. write gets the open source and the range.
int runRangeExport(const QStringList& args, const QString& description, const QString& logLine,
                   const std::function<void(const QCommandLineParser&, const store::Source&,
                                            store::StampRange)>& write);

// One debug-log message on standard error, when --debug was given.
void toLog(const QString& text);
// A note for the user on standard error, whatever --debug says: what the
// output leaves out and why.
void printNote(const QString& text);

} // namespace cli
