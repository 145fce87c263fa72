/*
 * Encodes and decodes the simulator's packets, with every number as a big-endian 16-bit field. A
 * client packet is packet number, proto id, then payload; a server response adds a state after the
 * id. Over TCP each packet is preceded by a 16-bit length of everything after it. FrameReader uses
 * that length to cut whole frames out of the buffered stream.
 */
#include "YSimWire.h"

namespace YSimWire {

namespace {

// The caller keeps offset + 1 inside bytes. Example: bytes 0x01 0x2C read as 300.
quint16 readU16(const QByteArray &bytes, int offset)
{
    return quint16((quint8(bytes.at(offset)) << 8) | quint8(bytes.at(offset + 1)));
}

void appendU16(QByteArray *out, quint16 value)
{
    out->append(char(value >> 8));
    out->append(char(value & 0xFF));
}

} // namespace

bool parseRequestBody(const QByteArray &body, ClientPacket *out)
{
    if (body.size() < kRequestHeaderSize)
        return false;
    out->packetNumber = readU16(body, 0);
    out->protoId = readU16(body, 2);
    out->payload = body.mid(kRequestHeaderSize);
    return true;
}

QByteArray responseBody(quint16 packetNumber, quint16 protoId, quint16 state,
                        const QByteArray &payload)
{
    QByteArray out;
    out.reserve(kResponseHeaderSize + payload.size());
    appendU16(&out, packetNumber);
    appendU16(&out, protoId);
    appendU16(&out, state);
    out.append(payload);
    return out;
}

// Example: a 10-byte payload gets a length field of 16 and an 18-byte frame. A payload of 65530
// bytes or more gives an empty result.
QByteArray serverFrame(quint16 packetNumber, quint16 protoId, quint16 state,
                       const QByteArray &payload)
{
    if (payload.size() > kMaxServerPayload)
        return {};
    QByteArray out;
    out.reserve(2 + kResponseHeaderSize + payload.size());
    appendU16(&out, quint16(kResponseHeaderSize + payload.size()));
    out.append(responseBody(packetNumber, protoId, state, payload));
    return out;
}

QByteArray clientFrame(quint16 packetNumber, quint16 protoId, const QByteArray &payload)
{
    QByteArray out;
    appendU16(&out, quint16(kRequestHeaderSize + payload.size()));
    appendU16(&out, packetNumber);
    appendU16(&out, protoId);
    out.append(payload);
    return out;
}

// Example: the buffer 00 06 00 01 00 2A 41 42 yields packet 1, id 42 and payload "AB", and 8 bytes
// are removed. With only 7 bytes buffered the result is NeedMore and the bytes stay. On Bad
// nothing is removed.
FrameReader::Result FrameReader::next(ClientPacket *out)
{
    if (m_buffer.size() < 2)
        return Result::NeedMore;
    const int length = readU16(m_buffer, 0);
    if (length < kRequestHeaderSize)
        return Result::Bad;
    if (m_buffer.size() < length + 2)
        return Result::NeedMore;
    out->packetNumber = readU16(m_buffer, 2);
    out->protoId = readU16(m_buffer, 4);
    out->payload = m_buffer.mid(2 + kRequestHeaderSize, length - kRequestHeaderSize);
    m_buffer.remove(0, length + 2);
    return Result::Frame;
}

} // namespace YSimWire
