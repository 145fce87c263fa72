/*
 * Turns one binary message from the relay into a checked YLiveRelayEvent, and encodes outgoing
 * chat elements. readRelayEvent first checks the layout with YLiveWire::decode, then switches on
 * the message type, checks the fields that type needs and converts them to ilive types. Any
 * failure gives a default event, whose kind is Invalid, with the reason in *why. Media messages
 * pass through unread in event.media. addChatElems writes chat elements in the same form that the
 * chat branch reads.
 */
#include "YLiveSdkReader.h"

namespace {

// Every rejection goes through here, so the returned event always has the default kind Invalid;
// *why is set only when a pointer was given.
YLiveRelayEvent invalid(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return YLiveRelayEvent();
}

bool readCodeAndDesc(const YLiveWire::Message &message, YLiveRelayEvent *event)
{
    qint64 code = 0;
    // The code must fit an int: a negative value, or one such as 2147483648 that is above
    // 0x7fffffff, is refused rather than wrapped.
    if (!message.number(YLiveWire::TagCode, &code) || code < 0 || code > 0x7fffffff)
        return false;
    event->code = int(code);
    event->desc = message.text(YLiveWire::TagDesc);
    return true;
}

ilive::String toString(const QByteArray &bytes)
{
    // Copies by length, not up to a terminator, so ids and contents keep any zero bytes they hold.
    return ilive::String(bytes.constData(), size_t(bytes.size()));
}

} // namespace

YLiveRelayEvent readRelayEvent(const QByteArray &bytes, QString *why)
{
    YLiveWire::Message message;
    QString layout;
    if (!YLiveWire::decode(bytes, &message, &layout))
        return invalid(why, layout);

    YLiveRelayEvent event;
    switch (message.type) {
    case YLiveWire::Result:
        if (!readCodeAndDesc(message, &event))
            return invalid(why, QStringLiteral("result without a code"));
        event.kind = YLiveRelayEvent::Result;
        event.requestId = message.requestId;
        return event;
    // ForceOffline needs no code; a missing description just leaves desc empty.
    case YLiveWire::ForceOffline:
        event.kind = YLiveRelayEvent::ForceOffline;
        event.desc = message.text(YLiveWire::TagDesc);
        return event;
    case YLiveWire::RoomEnded:
        if (!readCodeAndDesc(message, &event))
            return invalid(why, QStringLiteral("room end without a code"));
        event.kind = YLiveRelayEvent::RoomEnded;
        return event;
    case YLiveWire::ChatDelivery: {
        const QByteArray sender = message.bytes(YLiveWire::TagUserId);
        qint64 time = 0;
        // The sender must be 1 to kMaxIdBytes (64) bytes, and the time an 8-byte number.
        if (sender.isEmpty() || sender.size() > YLiveWire::kMaxIdBytes || !message.number(YLiveWire::TagTime, &time))
            return invalid(why, QStringLiteral("chat without sender or time"));
        const QVector<QByteArray> elems = message.all(YLiveWire::TagElem);
        if (elems.isEmpty() || elems.size() > YLiveWire::kMaxChatElems)
            return invalid(why, QStringLiteral("chat with no or too many elements"));
        event.chat.sender = toString(sender);
        event.chat.time = time;
        for (const QByteArray &elem : elems) {
            if (elem.isEmpty())
                return invalid(why, QStringLiteral("empty chat element"));
            // The first byte names the element type and the rest is its content, so a one-byte
            // element gives empty content.
            const QByteArray content = elem.mid(1);
            switch (quint8(elem.at(0))) {
            case ilive::TEXT:
                event.chat.addElem(new ilive::MessageTextElem(toString(content)));
                break;
            case ilive::CUSTOM:
                event.chat.addElem(new ilive::MessageCustomElem(toString(content)));
                break;
            default:
                // One unknown element type rejects the whole chat, not just that element.
                return invalid(why, QStringLiteral("unknown chat element type"));
            }
        }
        event.kind = YLiveRelayEvent::Chat;
        return event;
    }
    case YLiveWire::MemberStatus: {
        qint64 value = 0;
        // Only event values 1 through 6 pass; the ids are then every TagUserId field, in message
        // order, each 1 to 64 bytes.
        if (!message.number(YLiveWire::TagEvent, &value) || value < 1 || value > 6)
            return invalid(why, QStringLiteral("member status without a known event"));
        const QVector<QByteArray> ids = message.all(YLiveWire::TagUserId);
        if (ids.isEmpty())
            return invalid(why, QStringLiteral("member status without ids"));
        for (const QByteArray &id : ids) {
            if (id.isEmpty() || id.size() > YLiveWire::kMaxIdBytes)
                return invalid(why, QStringLiteral("bad member id"));
            event.ids.push_back(toString(id));
        }
        event.kind = YLiveRelayEvent::MemberStatus;
        event.event = int(value);
        return event;
    }
    case YLiveWire::VideoDelivery:
    case YLiveWire::AudioDelivery:
    case YLiveWire::KeyFrameDemand:
        event.kind = YLiveRelayEvent::Media;
        // Media gets no checks here beyond decode's layout and size limit; the media path reads
        // its fields.
        event.media = std::move(message);
        return event;
    default:
        // Other types are rejected here, client-to-relay types such as Login included.
        return invalid(why, QStringLiteral("unknown message type %1").arg(message.type));
    }
}

bool addChatElems(const ilive::Message &message, YLiveWire::Message *out)
{
    for (const ilive::MessageElem *elem : message.elems) {
        // Each element becomes one TagElem field: its type byte, then its bytes. A text element
        // "hi" becomes the TEXT byte followed by 'h' and 'i'.
        QByteArray bytes(1, char(elem->type));
        if (elem->type == ilive::TEXT) {
            const auto &text = static_cast<const ilive::MessageTextElem *>(elem)->content;
            bytes.append(text.c_str(), int(text.size()));
        } else if (elem->type == ilive::CUSTOM) {
            const auto &data = static_cast<const ilive::MessageCustomElem *>(elem)->data;
            bytes.append(data.c_str(), int(data.size()));
        } else {
            // Any other element type stops the loop with false; fields added for earlier elements
            // remain in *out.
            return false;
        }
        out->add(YLiveWire::TagElem, bytes);
    }
    return true;
}
