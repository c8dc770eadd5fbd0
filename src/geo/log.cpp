/*
 * Writes log lines to standard error and reads the debug switch.
 */
#include "geo/log.h"

#include <QByteArray>

#include <cstdio>

namespace geo {

void writeStandardError(const QString& text)
{
    writeStandardErrorBytes(text.toLocal8Bit());
}

void writeStandardErrorBytes(const QByteArray& text)
{
    // Joined first, so text and line break go out in one fwrite call.
    const QByteArray line = text + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

bool debugFromEnvironment()
{
    return qEnvironmentVariable("DROVANTA_DEBUG") == QLatin1String("1");
}

} // namespace geo
