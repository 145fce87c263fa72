/*
 * Encodes and decodes the relay's binary frame: a 6-byte header (version, type, 4-byte big-endian
 * request id), then fields, each a tag byte, a 4-byte big-endian length and that many bytes.
 * Message keeps fields in order, and its lookups scan them linearly, so a tag may repeat. all()
 * returns every copy, while bytes() and number() take the first. decode enforces version, per-type
 * size limit, field count and bounds, and leaves meaning to the reader.
 */
#include "YLiveWire.h"

#include <QtEndian>

namespace YLiveWire {

bool isMedia(quint8 type)
{
    switch (type) {
    case VideoFrame:
    case AudioFrame:
    case VideoDelivery:
    case AudioDelivery:
        return true;
    default:
        return false;
    }
}

int sizeLimit(quint8 type)
{
    // Media types may be up to 1 MiB and everything else 16 KiB; KeyFrameRequest and
    // KeyFrameDemand are not in isMedia, so they get the smaller limit.
    return isMedia(type) ? kMaxMediaBytes : kMaxControlBytes;
}

bool Message::has(quint8 tag) const
{
    for (const auto &field : fields) {
        if (field.first == tag)
            return true;
    }
    return false;
}

QByteArray Message::bytes(quint8 tag) const
{
    for (const auto &field : fields) {
        if (field.first == tag)
            return field.second;
    }
    return QByteArray();
}

QVector<QByteArray> Message::all(quint8 tag) const
{
    QVector<QByteArray> out;
    for (const auto &field : fields) {
        if (field.first == tag)
            out.append(field.second);
    }
    return out;
}

bool Message::number(quint8 tag, qint64 *value) const
{
    for (const auto &field : fields) {
        if (field.first != tag)
            continue;
        // Only the first field with the tag counts: if it is not 8 bytes the answer is false, even
        // when a later field with that tag would fit.
        if (field.second.size() != 8)
            return false;
        *value = qFromBigEndian<qint64>(field.second.constData());
        return true;
    }
    return false;
}

Message &Message::add(quint8 tag, const QByteArray &value)
{
    fields.append(qMakePair(tag, value));
    return *this;
}

Message &Message::addNumber(quint8 tag, qint64 value)
{
    // Leaving the bytes uninitialized is fine because qToBigEndian fills all 8; the value 1
    // becomes 00 00 00 00 00 00 00 01.
    QByteArray raw(8, Qt::Uninitialized);
    qToBigEndian<qint64>(value, raw.data());
    return add(tag, raw);
}

Message make(quint8 type, quint32 requestId)
{
    Message message;
    message.type = type;
    message.requestId = requestId;
    return message;
}

QByteArray encode(const Message &message)
{
    // The size is computed up front so the buffer is allocated once; one 3-byte field gives 6 + 5
    // + 3 = 14 bytes. No limit is checked when encoding.
    int size = kHeaderBytes;
    for (const auto &field : message.fields)
        size += kFieldHeaderBytes + field.second.size();
    QByteArray out(size, Qt::Uninitialized);
    char *p = out.data();
    p[0] = char(kVersion);
    p[1] = char(message.type);
    qToBigEndian<quint32>(message.requestId, p + 2);
    p += kHeaderBytes;
    for (const auto &field : message.fields) {
        p[0] = char(field.first);
        qToBigEndian<quint32>(quint32(field.second.size()), p + 1);
        p += kFieldHeaderBytes;
        if (!field.second.isEmpty())
            memcpy(p, field.second.constData(), size_t(field.second.size()));
        p += field.second.size();
    }
    return out;
}

bool decode(const QByteArray &bytes, Message *out, QString *why)
{
    auto fail = [why](const char *text) {
        if (why)
            *why = QString::fromLatin1(text);
        return false;
    };
    if (bytes.size() < kHeaderBytes)
        return fail("shorter than its header");
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    if (p[0] != kVersion)
        return fail("unknown version");
    Message message;
    message.type = p[1];
    message.requestId = qFromBigEndian<quint32>(p + 2);
    // The limit applies to the whole message, header included, before any field is read.
    if (bytes.size() > sizeLimit(message.type))
        return fail("over the size limit of its type");
    int pos = kHeaderBytes;
    while (pos < bytes.size()) {
        // The count is checked before each field is read, so at most 256 fields are accepted.
        if (message.fields.size() >= kMaxFields)
            return fail("too many fields");
        if (bytes.size() - pos < kFieldHeaderBytes)
            return fail("truncated field header");
        const quint8 tag = p[pos];
        const quint32 length = qFromBigEndian<quint32>(p + pos + 1);
        pos += kFieldHeaderBytes;
        // The length is compared, unsigned, with the bytes left, so a length such as 0xFFFFFFFF
        // fails here instead of overflowing pos.
        if (length > quint32(bytes.size() - pos))
            return fail("field longer than the message");
        message.fields.append(qMakePair(tag, bytes.mid(pos, int(length))));
        pos += int(length);
    }
    *out = std::move(message);
    return true;
}

} // namespace YLiveWire
