#pragma once

#include <QByteArray>
#include <QtGlobal>

// A server packet (HTTP response body or TCP frame) split into its parts.
struct UnPackagedMessage
{
    quint16 packetNumber = 0;
    quint16 protoId = 0;
    quint16 state = 0;
    QByteArray payload;
};

// Header of 6 bytes (packet number, id, state, big-endian) and the payload behind it.
// Callers check for at least 6 bytes; shorter input never reads past its end, the
// missing header bytes count as 0 and the payload is empty.
UnPackagedMessage unpackResponse(const QByteArray &bytes);
UnPackagedMessage unpackResponse(const char *data, int size);

// A whole server frame: two length bytes, then the same layout as a response body.
UnPackagedMessage unpackFrame(const QByteArray &frame);
UnPackagedMessage unpackFrame(const char *data, int size);

// Bytes a whole frame takes (length field + 2) from the front of the buffer; missing
// length bytes count as 0, so an empty buffer asks for 2.
int frameLength(const QByteArray &buffer);
int frameLength(const char *data, int size);

// Client to server HTTP body: counter's low 16 bits, id, message.
QByteArray packRequestBody(quint32 counter, quint16 protoId, const QByteArray &body);

// Client to server TCP frame: length (4 + body), counter's low 16 bits, id, message.
QByteArray packFrameBody(quint32 counter, quint16 protoId, const QByteArray &body);
