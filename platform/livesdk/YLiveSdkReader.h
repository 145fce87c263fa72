#pragma once

#include "iLive.h"
#include "YLiveWire.h"

#include <QString>
#include <QVector>

// One message from the relay, checked and in the SDK's own types.
struct YLiveRelayEvent
{
    enum Kind { Invalid, Result, ForceOffline, Chat, MemberStatus, RoomEnded, Media };
    Kind kind = Invalid;
    quint32 requestId = 0;     // Result
    int code = 0;              // Result, RoomEnded
    QString desc;              // Result, ForceOffline, RoomEnded
    ilive::Message chat;       // Chat
    int event = 0;             // MemberStatus
    ilive::Vector<ilive::String> ids; // MemberStatus
    YLiveWire::Message media;  // Media: left to the media path
};

// Reads one relay message; Invalid (with *why) for anything the relay must
// not send, which ends the connection.
YLiveRelayEvent readRelayEvent(const QByteArray &bytes, QString *why);

// Encodes the elements of a chat message for GroupMessage; false when an
// element has an unknown type.
bool addChatElems(const ilive::Message &message, YLiveWire::Message *out);
