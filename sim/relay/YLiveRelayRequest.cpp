/*
 * Turns one binary client message into a YLiveRelayRequest. YLiveWire decodes the layout, then
 * parse checks the fields each message type needs and copies them into the request. Media messages
 * are checked by the YLiveMediaWire readers but kept whole in media rather than unpacked. Any
 * failure leaves valid false and, when why is given, puts a short reason in it.
 */
#include "YLiveRelayRequest.h"

#include "YLiveMediaWire.h"

namespace {

// Writes the reason only when the caller asked for one, and always returns false so each failing
// case can return it directly.
bool fail(QString *why, const char *text)
{
    if (why)
        *why = QString::fromLatin1(text);
    return false;
}

// A required id-like field: present, not empty, not longer than an id may be.
bool idField(const YLiveWire::Message &message, quint8 tag, int maxBytes, QString *out)
{
    // The limit counts UTF-8 bytes, not characters, so an id made of multi-byte characters reaches
    // maxBytes sooner.
    const QByteArray bytes = message.bytes(tag);
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return false;
    *out = QString::fromUtf8(bytes);
    return true;
}

bool parse(const YLiveWire::Message &message, YLiveRelayRequest *out, QString *why)
{
    using namespace YLiveWire;
    switch (message.type) {
    case Login:
        if (!idField(message, TagUserId, kMaxIdBytes, &out->userId)
            || !idField(message, TagSignature, kMaxSignatureBytes, &out->signature))
            return fail(why, "login without user id or signature");
        return true;
    case Logout:
    case QuitRoom:
        return true;
    case JoinRoom: {
        qint64 roomNum = 0;
        qint64 authBits = 0;
        // Room numbers must fit in 32 bits, 0 to 4294967295. A missing, negative or larger number
        // fails here, before the narrowing cast below.
        if (!message.number(TagRoomNum, &roomNum) || roomNum < 0 || roomNum > 0xffffffffLL)
            return fail(why, "join without a room number");
        if (!idField(message, TagGroupId, kMaxIdBytes, &out->groupId))
            return fail(why, "join without a group id");
        // An empty role is allowed: the member may neither publish nor be told apart.
        const QByteArray role = message.bytes(TagRole);
        // The rights number must be present but any value passes; it is stored as unsigned 64
        // bits.
        if (role.size() > kMaxIdBytes || !message.number(TagAuthBits, &authBits))
            return fail(why, "join with a bad role or rights");
        out->roomNum = quint32(roomNum);
        out->role = QString::fromUtf8(role);
        out->authBits = quint64(authBits);
        return true;
    }
    case ChangeRole:
        if (!idField(message, TagRole, kMaxIdBytes, &out->role))
            return fail(why, "role change without a role");
        return true;
    case GroupMessage:
        out->elems = message.all(TagElem);
        if (out->elems.isEmpty())
            return true; // answered with an error, not a protocol fault
        for (const QByteArray &elem : out->elems) {
            if (elem.isEmpty())
                return fail(why, "empty chat element");
            // Each element is one type byte followed by its data, so chatBytes counts data only:
            // elements of 6 and 3 bytes add 5 + 2 = 7.
            out->chatBytes += elem.size() - 1;
        }
        return true;
    case PublishState: {
        qint64 camera = 0;
        if (!message.number(TagCamera, &camera))
            return fail(why, "publish state without camera flag");
        out->camera = camera != 0;
        return true;
    }
    case VideoFrame:
    case AudioFrame:
    case KeyFrameRequest: {
        QString mediaWhy;
        YLiveMediaWire::Video video;
        YLiveMediaWire::Audio audio;
        QString publisher;
        // Only the check matters here. The decoded video, audio or publisher id is thrown away,
        // and the whole message is kept so it can be forwarded as received.
        const bool ok = message.type == VideoFrame   ? YLiveMediaWire::readVideo(message, &video, &mediaWhy)
                        : message.type == AudioFrame ? YLiveMediaWire::readAudio(message, &audio, &mediaWhy)
                                                     : YLiveMediaWire::readKeyFrame(message, &publisher, &mediaWhy);
        if (!ok) {
            if (why)
                *why = mediaWhy;
            return false;
        }
        out->media = message;
        return true;
    }
    // Any other type is refused, even one the wire layer decoded without trouble.
    default:
        return fail(why, "not a client message type");
    }
}

} // namespace

YLiveRelayRequest readClientRequest(const QByteArray &bytes, QString *why)
{
    YLiveRelayRequest request;
    YLiveWire::Message message;
    if (!YLiveWire::decode(bytes, &message, why))
        return request;
    // Type and request id are set before the field checks, so a request that fails them still says
    // which message it was. If decoding itself fails, both stay 0.
    request.type = message.type;
    request.requestId = message.requestId;
    request.valid = parse(message, &request, why);
    return request;
}
