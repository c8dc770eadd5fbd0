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

} // namespace testsupport
