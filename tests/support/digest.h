#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// The bytes of the file at path; empty when it cannot be read.
QByteArray contents(const QString& path);

// The SHA-256 of the file at path, to show it unchanged; a missing or
// unreadable file gives an empty result, unlike any file that exists.
QByteArray digest(const QString& path);

} // namespace testsupport
