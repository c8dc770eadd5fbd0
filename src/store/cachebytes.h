#pragma once

#include "store/fingerprint.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace store {

// Numbers as LEB128 varints, signed ones zigzagged; differences of rowids
// wrap around 64 bits, as they may span the whole range.
class CacheWriter {
public:
    QByteArray bytes;

    void number(quint64 value)
    {
        while (value >= 0x80) {
            bytes += char(quint8(value) | 0x80);
            value >>= 7;
        }
        bytes += char(quint8(value));
    }
    void signedNumber(qint64 value)
    {
        number((quint64(value) << 1) ^ quint64(value >> 63));
    }
    void fixed(quint64 value)
    {
        for (int shift = 0; shift < 64; shift += 8)
            bytes += char(quint8(value >> shift));
    }
    void fingerprint(const FileFingerprint& print)
    {
        number(print.exists ? 1 : 0);
        if (!print.exists)
            return;
        signedNumber(print.size);
        signedNumber(print.modifiedNs);
        signedNumber(print.changedNs);
        number(print.inode);
        number(print.device);
    }
};

class CacheReader {
public:
    explicit CacheReader(QByteArrayView bytes)
        : at_(bytes.data())
        , end_(bytes.data() + bytes.size())
    {
    }
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == end_; }
    qsizetype left() const { return end_ - at_; }

    quint64 number()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ == end_)
                return fail();
            const auto byte = quint8(*at_++);
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return fail();
    }
    qint64 signedNumber()
    {
        const quint64 value = number();
        return qint64(value >> 1) ^ -qint64(value & 1);
    }
    quint64 fixed()
    {
        if (left() < 8)
            return fail();
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 8)
            value |= quint64(quint8(*at_++)) << shift;
        return value;
    }
    FileFingerprint fingerprint()
    {
        FileFingerprint print;
        const quint64 exists = number();
        if (exists > 1)
            fail();
        if (exists != 1)
            return print;
        print.exists = true;
        print.size = signedNumber();
        print.modifiedNs = signedNumber();
        print.changedNs = signedNumber();
        print.inode = number();
        print.device = number();
        return print;
    }
    // The next size bytes; none when fewer are left.
    QByteArray take(quint64 size)
    {
        if (size > quint64(left())) {
            fail();
            return {};
        }
        QByteArray bytes(at_, qsizetype(size));
        at_ += size;
        return bytes;
    }
    quint64 fail()
    {
        ok_ = false;
        at_ = end_;
        return 0;
    }

private:
    const char* at_;
    const char* end_;
    bool ok_ = true;
};

// The first 8 bytes of the SHA-256 of bytes, as a number: the check sum of
// what the cache keeps, and the digest it compares things by.
quint64 cacheDigest(QByteArrayView bytes);

// What the cache keeps, framed: magic (8 bytes), the format version and the
// payload's length (32 bits each, little-endian), the first 8 bytes of the
// payload's SHA-256, then the payload.
QByteArray framedCacheBytes(QByteArrayView magic, quint32 version, QByteArrayView payload);
// The payload of bytes framed so; false, and why ("the entry is cut
// short", "damaged", "of format version N; this program reads version M"),
// when they are not what framedCacheBytes() gave with that magic and
// version. payload points into bytes.
bool unframedCacheBytes(QByteArrayView bytes, QByteArrayView magic, quint32 version,
                        QByteArrayView& payload, QString& why);

// What is kept beside an index entry starts its payload with the generation
// of the index it was made with (IndexCache::Opening::generation()): the
// payload after it, or false and why when bytes are not framed so or are of
// another generation ("the day index was built anew since").
bool companionPayload(QByteArrayView bytes, QByteArrayView magic, quint32 version,
                      quint64 generation, QByteArrayView& rest, QString& why);

} // namespace store
