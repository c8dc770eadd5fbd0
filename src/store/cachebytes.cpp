/*
 * Frames cache payloads with a header and checks that header on the way back. framedCacheBytes()
 * writes what unframedCacheBytes() verifies, from magic and version to length and digest, and each
 * failed check gives its reason in why. companionPayload() adds one more check on top, comparing
 * the generation number that leads the payload.
 */
#include "store/cachebytes.h"

#include <QCryptographicHash>

#include <algorithm>

namespace store {

quint64 cacheDigest(QByteArrayView bytes)
{
    const QByteArray sum = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    quint64 value = 0;
    // The first hash byte ends up most significant. fixed() later writes the number lowest byte
    // first, so these eight bytes stand reversed in the frame.
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(sum[i]);
    return value;
}

namespace {

constexpr qsizetype magicSize = 8;
constexpr qsizetype prefixSize = magicSize + 4 + 4 + 8;

quint32 readU32(const char* at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(at[i]);
    return value;
}

void writeU32(QByteArray& bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes += char(quint8(value >> shift));
}

} // namespace

QByteArray framedCacheBytes(QByteArrayView magic, quint32 version, QByteArrayView payload)
{
    // The magic must be exactly magicSize bytes, since the reader finds the other fields at fixed
    // offsets.
    QByteArray bytes = magic.toByteArray();
    writeU32(bytes, version);
    // The length field has 32 bits, so a payload must stay below 4 GiB.
    writeU32(bytes, quint32(payload.size()));
    CacheWriter sum;
    sum.fixed(cacheDigest(payload));
    bytes += sum.bytes;
    bytes += payload;
    return bytes;
}

bool companionPayload(QByteArrayView bytes, QByteArrayView magic, quint32 version,
                      quint64 generation, QByteArrayView& rest, QString& why)
{
    QByteArrayView payload;
    if (!unframedCacheBytes(bytes, magic, version, payload, why))
        return false;
    CacheReader r(payload);
    // fixed() gives 0 when fewer than 8 bytes are left, so ok() is needed to tell that from a
    // generation of 0.
    if (r.fixed() != generation || !r.ok()) {
        why = QStringLiteral("the day index was built anew since");
        return false;
    }
    rest = payload.sliced(8);
    return true;
}

bool unframedCacheBytes(QByteArrayView bytes, QByteArrayView magic, quint32 version,
                        QByteArrayView& payload, QString& why)
{
    // Too short to hold a version. Bytes that agree with the magic as far as they go, even none at
    // all, count as cut short.
    if (bytes.size() < magicSize + 4) {
        why = magic.startsWith(bytes.first(std::min(bytes.size(), magicSize)))
                  ? QStringLiteral("the entry is cut short")
                  : QStringLiteral("the entry is damaged");
        return false;
    }
    if (!bytes.startsWith(magic)) {
        why = QStringLiteral("the entry is damaged");
        return false;
    }
    const quint32 found = readU32(bytes.data() + magicSize);
    // The version is compared before the length and digest are looked at, so an entry of another
    // version is reported as such whatever follows.
    if (found != version) {
        why = QStringLiteral("the entry is of format version %1; this program reads version %2")
                  .arg(found)
                  .arg(version);
        return false;
    }
    if (bytes.size() < prefixSize) {
        why = QStringLiteral("the entry is cut short");
        return false;
    }
    const quint32 length = readU32(bytes.data() + magicSize + 4);
    payload = bytes.sliced(prefixSize);
    if (payload.size() < qsizetype(length)) {
        why = QStringLiteral("the entry is cut short");
        return false;
    }
    CacheReader sum(bytes.sliced(prefixSize - 8, 8));
    // Surplus bytes count as damage, and the size test comes first to spare hashing them.
    if (payload.size() != qsizetype(length) || sum.fixed() != cacheDigest(payload)) {
        why = QStringLiteral("the entry is damaged");
        return false;
    }
    return true;
}

} // namespace store
