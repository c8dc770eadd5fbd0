#pragma once

#include <QByteArray>
#include <QString>

namespace io {

// Writes bytes to path as a whole or not at all: through a temporary file
// renamed over the target once complete, so a failure (a full disk, a file
// size limit, a folder that cannot be written) leaves an existing file as it
// was and no partial file behind. Devices and pipes (/dev/null) are written
// directly. Throws std::runtime_error "Cannot write "path": reason".
void saveFile(const QString& path, const QByteArray& bytes);

} // namespace io
