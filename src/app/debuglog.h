#pragma once

#include "geo/log.h"

#include <QStringList>

namespace app {

// Where the window's debug-log messages go; empty (the default) drops them.
void setLogSink(geo::Log sink);
void writeLog(const QString& text);
// Also hands every message to echo while the log is on; empty stops it.
void setLogEcho(geo::Log echo);

// Each message on its own line of standard error.
geo::Log standardErrorSink();

// --debug among the arguments, or the environment asking for the log.
bool debugRequested(const QStringList& arguments);

} // namespace app
