#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace app {

// Where the window's debug-log messages go: one call per message, the text
// unchanged. An empty sink drops them.
using LogSink = std::function<void(const QString&)>;

void setLogSink(LogSink sink);
void writeLog(const QString& text);

// Each message on its own line of standard error.
LogSink standardErrorSink();

// --debug among the arguments, or DROVANTA_DEBUG=1 in the environment.
bool debugRequested(const QStringList& arguments);

} // namespace app
