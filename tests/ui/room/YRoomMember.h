#pragma once

// Another member of the room on the business side only: its own session (its
// own cookie jar) posting room requests with the protoc classes, so a test can
// have anchors queue and viewers ask for the microphone next to the window.
// YLivePeer plays members on the SDK side.

#include "support/YTestSession.h"

#include "RoomCmd.pb.h"

class YRoomMember final
{
public:
    explicit YRoomMember(quint16 businessPort)
        : m_session(businessPort)
    {
    }
    Q_DISABLE_COPY_MOVE(YRoomMember)

    bool signIn(const QString &account, const QString &password) { return m_session.signIn(account, password); }

    // The state of "RoomCmd.enter" (1 entered, 52 already there, 56 kicked).
    int enter(const QString &roomId)
    {
        RoomCmd::enter enter;
        enter.set_roomid(roomId.toStdString());
        return post("RoomCmd.enter", enter);
    }

    int leave(const QString &roomId)
    {
        RoomCmd::leave leave;
        leave.set_roomid(roomId.toStdString());
        return post("RoomCmd.leave", leave);
    }

    // "RoomCmd.action" on oneself (queue, microphone) or on a target.
    int act(const QString &roomId, int actType, int position = 0, const QString &target = QString())
    {
        RoomCmd::action action;
        action.set_roomid(roomId.toStdString());
        action.set_acttype(actType);
        action.set_targetid((target.isEmpty() ? userId() : target).toStdString());
        action.set_position(position);
        return post("RoomCmd.action", action);
    }

    QString userId() const { return m_session.userId(); }

    int post(const char *name, const google::protobuf::Message &request,
             google::protobuf::Message *answer = nullptr)
    {
        return m_session.post(name, request, answer);
    }

private:
    YTestSession m_session;
};
