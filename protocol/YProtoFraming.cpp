/*
 * Splits server packets into a 6-byte big-endian header and a payload, and builds the client's
 * HTTP bodies and TCP frames. Every read goes through be16, which counts any byte past the end as
 * 0, so inputs of any length stay within their bounds. A frame is a 2-byte length prefix in front
 * of the response layout, and frameLength tells a stream reader how many bytes to wait for.
 */
#include "YProtoFraming.h"

namespace {

// Big-endian 16 bits at offset `at`: bytes {0x03, 0xE9} give 0x03E9 = 1001. A byte at or past
// `size` reads as 0.
quint16 be16(const char *data, int size, int at)
{
    const quint16 hi = at < size ? static_cast<quint8>(data[at]) : 0;
    const quint16 lo = at + 1 < size ? static_cast<quint8>(data[at + 1]) : 0;
    return static_cast<quint16>(hi << 8 | lo);
}

void appendBe16(QByteArray &out, quint16 value)
{
    out.append(static_cast<char>(value >> 8 & 0xff));
    out.append(static_cast<char>(value & 0xff));
}

} // namespace

UnPackagedMessage unpackResponse(const char *data, int size)
{
    UnPackagedMessage msg;
    if (!data || size <= 0)
        return msg;
    msg.packetNumber = be16(data, size, 0);
    msg.protoId = be16(data, size, 2);
    msg.state = be16(data, size, 4);
    // Only the bytes behind the 6-byte header form the payload, so a 6-byte packet has an empty
    // one.
    if (size > 6)
        msg.payload = QByteArray(data + 6, size - 6);
    return msg;
}

UnPackagedMessage unpackResponse(const QByteArray &bytes)
{
    return unpackResponse(bytes.constData(), bytes.size());
}

UnPackagedMessage unpackFrame(const char *data, int size)
{
    // Needs more than the 2 length bytes; otherwise the result is an empty message.
    if (!data || size <= 2)
        return UnPackagedMessage();
    return unpackResponse(data + 2, size - 2);
}

UnPackagedMessage unpackFrame(const QByteArray &frame)
{
    return unpackFrame(frame.constData(), frame.size());
}

int frameLength(const char *data, int size)
{
    // The length field counts only the bytes behind it, so a field of 6 means an 8-byte frame.
    return int(be16(data, size, 0)) + 2;
}

int frameLength(const QByteArray &buffer)
{
    return frameLength(buffer.constData(), buffer.size());
}

QByteArray packRequestBody(quint32 counter, quint16 protoId, const QByteArray &body)
{
    QByteArray out;
    out.reserve(body.size() + 4);
    // Only the low 16 bits of the counter go out, so counter 65537 is sent as 1.
    appendBe16(out, static_cast<quint16>(counter & 0xffff));
    appendBe16(out, protoId);
    out.append(body);
    return out;
}

QByteArray packFrameBody(quint32 counter, quint16 protoId, const QByteArray &body)
{
    QByteArray out;
    out.reserve(body.size() + 6);
    // The length covers counter, id and body: a 10-byte body gives 14, for a whole frame of 16
    // bytes.
    appendBe16(out, static_cast<quint16>((body.size() + 4) & 0xffff));
    appendBe16(out, static_cast<quint16>(counter & 0xffff));
    appendBe16(out, protoId);
    out.append(body);
    return out;
}
