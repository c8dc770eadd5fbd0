#include "app/debuglog.h"

#include <utility>

namespace app {

namespace {
geo::Log& sink()
{
    static geo::Log current;
    return current;
}
} // namespace

void setLogSink(geo::Log newSink)
{
    sink() = std::move(newSink);
}

void writeLog(const QString& text)
{
    if (const geo::Log& current = sink())
        current(text);
}

geo::Log standardErrorSink()
{
    return geo::writeStandardError;
}

bool debugRequested(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--debug")) || geo::debugFromEnvironment();
}

} // namespace app
