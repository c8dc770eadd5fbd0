#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFileDevice;

namespace io {

// Writes to path as a whole or not at all: through a temporary file renamed
// over the target once complete, so a failure (a full disk, a file size
// limit, a folder that cannot be written) leaves an existing file as it was
// and no partial file behind. Devices and pipes (/dev/null) are written
// directly. Every failure throws std::runtime_error "Cannot write "path": reason".
//
// The document may come in pieces, so that a large one is never held whole;
// nothing reaches path before commit(), and a save destroyed without it
// leaves path untouched (a device has had the pieces already).
class AtomicSave {
public:
    explicit AtomicSave(const QString& path);
    ~AtomicSave();
    AtomicSave(const AtomicSave&) = delete;
    AtomicSave& operator=(const AtomicSave&) = delete;

    void write(const char* data, qsizetype size);
    void commit();

private:
    QString path_;
    std::unique_ptr<QFileDevice> file_;
    qint64 written_ = 0;
};

// The whole document at once.
void saveFile(const QString& path, const QByteArray& bytes);

} // namespace io
