#pragma once

#include <QByteArray>
#include <QString>

// File names are bytes to the system and need not be UTF-8; Qt decodes them
// as UTF-8 and replaces what is not, so such a name would name another file.
// These keep a name's bytes through a QString: each byte that is not part of
// UTF-8 travels as one of the code points U+DC80..U+DCFF (lone surrogates,
// which no UTF-8 text decodes to) and is written back as the same byte.
namespace store {

QString fromNativeName(const QByteArray& bytes);
QByteArray toNativeName(const QString& name);

// A name as a file dialog or a drop gives it, whose bytes that were not UTF-8
// have become U+FFFD: the one entry of its folder that Qt shows under that
// name, kept byte for byte. Any other name comes back as it is.
QString recoverNativeName(const QString& name);

} // namespace store
