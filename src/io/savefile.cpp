#include "io/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace io {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw std::runtime_error(
        QStringLiteral("Cannot write \"%1\": %2").arg(path, reason).toStdString());
}

// Unbuffered, so that a short write shows here: buffered, the device takes
// the whole block and a cut-off file would be committed as a success.
void writeAll(QFileDevice& file, const QString& path, const QByteArray& bytes)
{
    const qint64 written = file.write(bytes);
    if (written < 0)
        fail(path, file.errorString());
    if (written != bytes.size())
        fail(path, QStringLiteral("only %1 of %2 bytes could be written (is the disk full?)")
                       .arg(written)
                       .arg(bytes.size()));
}

} // namespace

void saveFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        // Nothing to replace, and a temporary file must never be renamed onto a device.
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            fail(path, device.errorString());
        writeAll(device, path, bytes);
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(path, file.errorString());
    writeAll(file, path, bytes);
    if (!file.commit())
        fail(path, file.errorString());
}

} // namespace io
