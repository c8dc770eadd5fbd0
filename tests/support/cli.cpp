#include "cli.h"

#include <QProcess>

namespace testsupport {

QProcessEnvironment cliEnvironment(const QString& locale)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DROVANTA_DEBUG"));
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
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.status = run.crashed ? -1 : process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

CliRun runCli(const QStringList& args, const QProcessEnvironment& env)
{
    return runProgram(cliPath(), args, env);
}

} // namespace testsupport
