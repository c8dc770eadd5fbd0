/*
 * Reads a file whole into memory, for its bytes or for their hash.
 */
#include "digest.h"

#include <QCryptographicHash>
#include <QFile>

namespace testsupport {

QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Even an empty file hashes to 32 bytes, so an empty result means the file did not open.
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace testsupport
