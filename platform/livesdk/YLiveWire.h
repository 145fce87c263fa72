#pragma once

// Messages between the live SDK and the simulator's live relay, one per
// WebSocket binary message. The layout, every type, field and limit is
// described in sim/relay/PROTOCOL.md; keep the two in step.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

namespace YLiveWire {

constexpr quint8 kVersion = 1;
constexpr int kHeaderBytes = 6;
constexpr int kFieldHeaderBytes = 5;
constexpr int kMaxFields = 256;
constexpr int kMaxControlBytes = 16 * 1024;   // every message that is not media
constexpr int kMaxMediaBytes = 1024 * 1024;   // video and audio frames
constexpr int kMaxChatBytes = 8 * 1024;       // sum of a chat message's element data
constexpr int kMaxChatElems = 32;
constexpr int kMaxIdBytes = 64;               // user ids, room ids, role names
constexpr int kMaxSignatureBytes = 512;

enum Type : quint8 {
    // Client to relay; each is answered by one Result with the same request id.
    Login = 1,
    Logout = 2,
    JoinRoom = 3,
    QuitRoom = 4,
    ChangeRole = 5,
    GroupMessage = 6,
    PublishState = 7,
    // Client to relay, media (not answered).
    VideoFrame = 20,
    AudioFrame = 21,
    KeyFrameRequest = 22,
    // Relay to client.
    Result = 64,
    ForceOffline = 65,
    ChatDelivery = 66,
    MemberStatus = 67,
    RoomEnded = 68,
    // Relay to client, media.
    VideoDelivery = 80,
    AudioDelivery = 81,
    KeyFrameDemand = 82,
};

enum Tag : quint8 {
    TagUserId = 1,
    TagSignature = 2,
    TagRoomNum = 3,
    TagGroupId = 4,
    TagRole = 5,
    TagAuthBits = 6,
    TagCode = 7,
    TagDesc = 8,
    TagElem = 9,      // one chat element: element type byte, then its bytes
    TagTime = 10,
    TagEvent = 11,
    TagCamera = 12,
    TagMic = 13,
    TagPayload = 14,  // media payload
    TagWidth = 15,
    TagHeight = 16,
    TagKeyFrame = 17,
};

bool isMedia(quint8 type);
int sizeLimit(quint8 type);

struct Message
{
    quint8 type = 0;
    quint32 requestId = 0;
    QVector<QPair<quint8, QByteArray>> fields;

    bool has(quint8 tag) const;
    QByteArray bytes(quint8 tag) const;                 // first occurrence; empty if absent
    QVector<QByteArray> all(quint8 tag) const;
    QString text(quint8 tag) const { return QString::fromUtf8(bytes(tag)); }
    // Numbers are 8 bytes, big-endian, two's complement; false when the field
    // is absent or not 8 bytes long.
    bool number(quint8 tag, qint64 *value) const;

    Message &add(quint8 tag, const QByteArray &value);
    Message &add(quint8 tag, const QString &value) { return add(tag, value.toUtf8()); }
    Message &addNumber(quint8 tag, qint64 value);
};

Message make(quint8 type, quint32 requestId = 0);
QByteArray encode(const Message &message);
// Checks the layout and the size limit of the type; the meaning of the fields
// is the reader's business.
bool decode(const QByteArray &bytes, Message *out, QString *why);

} // namespace YLiveWire
