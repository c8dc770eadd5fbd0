/*
 * Runs a program as a child process and holds its exit status, its two output streams and the
 * files of a folder against what a test row expects. A table of failures calls addFailureColumns
 * before addRangeUsageRows, since each row fills the columns in the order they were added. One
 * row's values then go to checkFailure, which runs the program through runCli and runProgram
 * between two listings of the folder's digests.
 */
#include "cli.h"

#include "digest.h"

#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QTest>

namespace testsupport {

namespace {

// Every file below folder, by path, with its digest.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files count too, so a leftover with a leading dot shows up as written.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, digest(path));
    }
    return files;
}

} // namespace

QProcessEnvironment cliEnvironment(const QString& locale)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DROVANTA_DEBUG"));
    // LC_ALL outranks LANG and the other LC_ variables, so whatever the system's environment sets
    // for those has no say.
    env.insert(QStringLiteral("LC_ALL"), locale);
    return env;
}

QString cliPath()
{
    return qEnvironmentVariable("DROVANTA_CLI");
}

CliRun runProgram(const QString& program, const QStringList& args,
                  const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    CliRun run;
    // The wait also fails when the program never started, so a wrong or empty path counts as
    // crashed, just as a run past 120000 ms does.
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Waits for the killed process to end before its QProcess is destroyed. The return below
        // leaves status at -1 and both outputs empty, whatever the run had printed.
        process.waitForFinished();
        run.crashed = true;
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    // An exit code means nothing after a crash, so -1 stands in for it.
    run.status = run.crashed ? -1 : process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

CliRun runCli(const QStringList& args, const QProcessEnvironment& env)
{
    return runProgram(cliPath(), args, env);
}

void addFailureColumns()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messageHolds");
}

void addRangeUsageRows(const QString& command, const QString& track)
{
    const QString day = QStringLiteral("--day");
    // The command goes in front of each name, so the rows of several commands stay distinct in one
    // table.
    const auto row = [&](const char* name) -> QTestData& {
        return QTest::addRow("%s: %s", qPrintable(command), name);
    };
    row("no range") << QStringList{command, track} << 2 << QStringList{day};
    row("day and range") << QStringList{command,
                                        track,
                                        day,
                                        QStringLiteral("2021-06-15"),
                                        QStringLiteral("--from"),
                                        QStringLiteral("2021-06-15"),
                                        QStringLiteral("--to"),
                                        QStringLiteral("2021-06-16")}
                         << 2 << QStringList{QStringLiteral("--from")};
    row("not a date") << QStringList{command, track, day, QStringLiteral("15.06.2021")} << 2
                      << QStringList{QStringLiteral("15.06.2021")};
    // Well formed, but February has no 30th: the message must still quote the text as it was
    // given.
    row("no such day") << QStringList{command, track, day, QStringLiteral("2021-02-30")} << 2
                       << QStringList{QStringLiteral("2021-02-30")};
    // Qt alone would read "-2021" as a year before Christ.
    row("a day with a sign") << QStringList{command, track, day, QStringLiteral("-2021-06-15")}
                             << 2 << QStringList{QStringLiteral("\"-2021-06-15\" is not a date")};
    row("start after end") << QStringList{command,
                                          track,
                                          QStringLiteral("--from"),
                                          QStringLiteral("2021-06-16"),
                                          QStringLiteral("--to"),
                                          QStringLiteral("2021-06-15")}
                           << 2 << QStringList{QStringLiteral("the start date is after the end date")};
    // With no text to look for, this row checks only the status, the empty standard output and the
    // untouched folder.
    row("no file") << QStringList{command, day, QStringLiteral("2021-06-15")} << 2
                   << QStringList{};
}

void checkFailure(const QStringList& args, int exitCode, const QStringList& messageHolds,
                  const QString& folder, const QProcessEnvironment& env)
{
    const QMap<QString, QByteArray> before = filesBelow(folder);
    const CliRun run = runCli(args, env);
    // Comes before the status, so that a crash shows the command line and not just -1 against
    // exitCode.
    QVERIFY2(!run.crashed, qPrintable(args.join(QLatin1Char(' '))));
    QCOMPARE(run.status, exitCode);
    QCOMPARE(run.out, QByteArray());
    const QString err = QString::fromUtf8(run.err);
    for (const QString& part : messageHolds)
        QVERIFY2(err.contains(part), qPrintable(err));
    const QMap<QString, QByteArray> after = filesBelow(folder);
    QStringList written;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A file that is new, or whose digest differs; one rewritten with the same bytes passes.
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            written << it.key();
    }
    // The loop above sees only files that still exist, so those that went are found from the
    // earlier listing.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            written << it.key();
    }
    QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char('\n'))));
}

} // namespace testsupport
