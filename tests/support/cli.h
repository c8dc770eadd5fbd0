#pragma once

// Running drovanta-tracks from a test. The program is the one CMake built
// for this test (DROVANTA_CLI); tests that use it declare the dependency.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

struct CliRun {
    int status = -1;      // the exit status; -1 when the run crashed or hung
    bool crashed = false; // ended by a signal, or killed after two minutes
    QByteArray out;
    QByteArray err;
};

// The system's environment in locale (LC_ALL), without DROVANTA_DEBUG.
QProcessEnvironment cliEnvironment(const QString& locale = QStringLiteral("C.UTF-8"));

// Runs drovanta-tracks with args in env.
CliRun runCli(const QStringList& args, const QProcessEnvironment& env = cliEnvironment());

// Runs program with args in env; a run that takes more than two minutes is
// killed and counts as crashed.
CliRun runProgram(const QString& program, const QStringList& args,
                  const QProcessEnvironment& env);

// The path of drovanta-tracks.
QString cliPath();

// The columns of a table of failures: args (QStringList), the command line;
// exitCode (int); messageHolds (QStringList), what standard error must say,
// such as the file, the row and the column at fault.
void addFailureColumns();

// The wrong-usage rows every command that takes a range shares, for a table
// of failures: command run on track with a missing, doubled or malformed
// range, a range back to front, or without its file; each exits with status 2.
void addRangeUsageRows(const QString& command, const QString& track);

// One row of a table of failures: drovanta-tracks run with args in env ends
// with exitCode, writes nothing on standard output, says each of messageHolds
// on standard error, and writes nothing into folder: no file there appears,
// goes or changes its bytes (an output named with -o included).
void checkFailure(const QStringList& args, int exitCode, const QStringList& messageHolds,
                  const QString& folder, const QProcessEnvironment& env = cliEnvironment());

} // namespace testsupport
