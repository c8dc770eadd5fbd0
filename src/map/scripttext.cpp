/*
 * Builds the literal one UTF-16 unit at a time, so a character beyond U+FFFF becomes two escapes,
 * a surrogate pair that script reads as one character.
 */
#include "map/scripttext.h"

namespace map {

QString scriptString(const QString& text)
{
    static const QString plain = QStringLiteral(" ,./:-_{}");
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        const bool keep = code < 0x80 && (c.isLetterOrNumber() || plain.contains(c));
        if (keep)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0'));
    }
    out += QLatin1Char('\'');
    return out;
}

} // namespace map
