#pragma once

#include <QByteArray>
#include <QtGlobal>

// Byte layouts the simulator speaks. Kept apart from the client's framing code on
// purpose: the two sides must agree through the format, not through shared code.
namespace YSimWire {

// What a client sends: an HTTP request body, or a TCP frame without its length.
struct ClientPacket
{
    quint16 packetNumber = 0;
    quint16 protoId = 0;
    QByteArray payload;
};

constexpr int kRequestHeaderSize = 4;   // packet number, id
constexpr int kResponseHeaderSize = 6;  // packet number, id, state
// A server frame's length field counts the 6 header bytes and the payload.
constexpr int kMaxServerPayload = 0xFFFF - kResponseHeaderSize;

// False when the body is too short to hold the header.
bool parseRequestBody(const QByteArray &body, ClientPacket *out);

QByteArray responseBody(quint16 packetNumber, quint16 protoId, quint16 state,
                        const QByteArray &payload);

// Server-to-client TCP frame. An empty result means the payload does not fit
// into a 16-bit length.
QByteArray serverFrame(quint16 packetNumber, quint16 protoId, quint16 state,
                       const QByteArray &payload);

// Client-to-server frame, for test clients and the fuzz seeds.
QByteArray clientFrame(quint16 packetNumber, quint16 protoId, const QByteArray &payload);

// Reassembles client-to-server frames from a byte stream.
class FrameReader final
{
public:
    enum class Result { Frame, NeedMore, Bad };

    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // Takes the next whole frame off the buffer. Bad: a length too short to hold
    // packet number and id; the stream cannot be trusted after that.
    Result next(ClientPacket *out);
    int buffered() const { return m_buffer.size(); }
    void clear() { m_buffer.clear(); }

private:
    QByteArray m_buffer;
};

} // namespace YSimWire
