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

} // namespace

AtomicSave::AtomicSave(const QString& path)
    : path_(path)
{
    const QFileInfo info(path);
    // Nothing to replace, and a temporary file must never be renamed onto a device.
    if (info.exists() && !info.isFile() && !info.isDir())
        file_ = std::make_unique<QFile>(path);
    else
        file_ = std::make_unique<QSaveFile>(path);
    // Unbuffered, so that a short write shows at once: buffered, the device
    // takes the whole block and a cut-off file would be committed as a success.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(path_, file_->errorString());
}

// An uncommitted QSaveFile removes its temporary file.
AtomicSave::~AtomicSave() = default;

void AtomicSave::write(const char* data, qsizetype size)
{
    const qint64 written = file_->write(data, size);
    if (written < 0)
        fail(path_, file_->errorString());
    if (written != size)
        fail(path_, QStringLiteral("only %1 of %2 bytes could be written (is the disk full?)")
                        .arg(written_ + written)
                        .arg(written_ + size));
    written_ += written;
}

void AtomicSave::commit()
{
    if (auto* save = dynamic_cast<QSaveFile*>(file_.get())) {
        if (!save->commit())
            fail(path_, save->errorString());
    } else {
        file_->close();
    }
}

void saveFile(const QString& path, const QByteArray& bytes)
{
    AtomicSave file(path);
    file.write(bytes.constData(), bytes.size());
    file.commit();
}

} // namespace io
