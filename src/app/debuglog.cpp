#include "app/debuglog.h"

#include <cstdio>
#include <utility>

namespace app {

namespace {
LogSink& sink()
{
    static LogSink current;
    return current;
}
} // namespace

void setLogSink(LogSink newSink)
{
    sink() = std::move(newSink);
}

void writeLog(const QString& text)
{
    if (const LogSink& current = sink())
        current(text);
}

LogSink standardErrorSink()
{
    return [](const QString& text) {
        // Written as bytes, never used as a format: a "%" passes unchanged.
        const QByteArray line = text.toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    };
}

bool debugRequested(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--debug"))
           || qEnvironmentVariable("DROVANTA_DEBUG") == QLatin1String("1");
}

} // namespace app
