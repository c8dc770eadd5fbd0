/*
 * Keeps two process-wide message handlers, a main one and an echo, and hands each message to the
 * main one first; while the main one is empty, the echo gets nothing either.
 */
#include "app/debuglog.h"

#include <utility>

namespace app {

namespace {
geo::Log& sink()
{
    // Built on first use, so even a message logged during static initialisation finds a
    // constructed log.
    static geo::Log current;
    return current;
}
geo::Log& echo()
{
    static geo::Log current;
    return current;
}
} // namespace

void setLogEcho(geo::Log newEcho)
{
    echo() = std::move(newEcho);
}

void setLogSink(geo::Log newSink)
{
    sink() = std::move(newSink);
}

void writeLog(const QString& text)
{
    const geo::Log& current = sink();
    if (!current)
        return;
    current(text);
    if (const geo::Log& also = echo())
        also(text);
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
