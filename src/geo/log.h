#pragma once

#include <QString>

#include <functional>

namespace geo {

// Where debug-log messages go: one call per message, the text unchanged, no
// prefix, time or line end. The window, the command-line tool and the core
// steps that report as they go all take this one type; an empty Log drops
// the messages.
using Log = std::function<void(const QString&)>;

// Writes text and a line break to standard error, as bytes: never used as a
// format, so a "%" passes unchanged.
void writeStandardError(const QString& text);
// The same for text already in the bytes it is to be shown in.
void writeStandardErrorBytes(const QByteArray& text);

// Whether the environment asks for the debug log: DROVANTA_DEBUG=1.
bool debugFromEnvironment();

} // namespace geo
