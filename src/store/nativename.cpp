/*
 * Converts file names between raw bytes and QString without losing bytes that are not UTF-8, and
 * finds the real entry behind a name that already lost them. Decoding checks each sequence
 * strictly and escapes what fails byte by byte; encoding reverses those escapes. Recovery works up
 * the path first, then compares the folder's entries with the shown name and decodes the matching
 * entry's bytes, so its result must go back through toNativeName() before a system call.
 */
#include "store/nativename.h"

#include <dirent.h>
#include <sys/stat.h>

namespace store {

namespace {

// Added to a byte of 0x80 or above: 0xE9 travels as U+DCE9.
constexpr char16_t escapeBase = 0xDC00;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at bytes[i] (overlong forms,
// surrogates and code points above U+10FFFF are not), or 0.
int sequenceLength(const QByteArray& bytes, qsizetype i, char32_t& codePoint)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[i + k]); };
    const unsigned char lead = at(0);
    int length = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads the following bytes unchecked.
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if (!isContinuation(at(k)))
            return 0;
        codePoint = (codePoint << 6) | (at(k) & 0x3F);
    }
    // Surrogates must fail here: ED B3 A9 would otherwise decode to U+DCE9, and be written back as
    // the single byte E9.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

QString fromNativeName(const QByteArray& bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            name += QChar(byte);
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        if (const int length = sequenceLength(bytes, i, codePoint)) {
            name += QString::fromUcs4(&codePoint, 1);
            i += length;
        } else {
            // Only one byte is consumed, so decoding resumes at the next: E2 82 41 gives U+DCE2,
            // U+DC82, then "A".
            name += QChar(char16_t(escapeBase + byte));
            ++i;
        }
    }
    return name;
}

QByteArray toNativeName(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // Pairs are taken before escapes, since a real pair's low half can lie in the escape
        // range: U+1F4A9 is D83D DCA9.
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size()
            && QChar::isLowSurrogate(name[i + 1].unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, name[i + 1].unicode()));
            ++i;
        } else if (unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF) {
            bytes += char(unit - escapeBase);
        } else if (QChar::isSurrogate(unit)) {
            // Any other lone surrogate stands for no byte and does not survive the round trip.
            appendUtf8(bytes, 0xFFFD);
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString recoverNativeName(const QString& name)
{
    constexpr QChar replaced(0xFFFD);
    struct stat info {};
    // A name that truly contains U+FFFD exists as given and is kept; lstat() accepts a dangling
    // link too.
    if (!name.contains(replaced) || ::lstat(toNativeName(name).constData(), &info) == 0)
        return name;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // The folder may have lost bytes as well, so it is recovered before it is opened.
    const QString folder = slash > 0   ? recoverNativeName(name.left(slash))
                           : slash == 0 ? QStringLiteral("/")
                                        : QStringLiteral(".");
    const QString shown = name.mid(slash + 1);
    DIR* dir = ::opendir(toNativeName(folder).constData());
    if (!dir)
        return name;
    QByteArray match;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        // Qt shows a name as its lossy UTF-8 decoding.
        if (QString::fromUtf8(entryName) == shown) {
            match = entryName;
            ++matches;
        }
    }
    ::closedir(dir);
    // Names differing only in bad bytes, such as E8 and E9, look alike; with two matches the
    // choice would be a guess.
    if (matches != 1)
        return name;
    const QString recovered = fromNativeName(match);
    return slash < 0 ? recovered
                     : (folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'))
                           + recovered;
}

} // namespace store
