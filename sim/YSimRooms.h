#pragma once

#include <QString>

class YSimCore;
class YSimDispatch;
class YSimControl;

// Rooms and who is in them: entering and leaving, the anchor's own room, guild
// channels and what the client asks about a room.
class YSimRooms final
{
public:
    explicit YSimRooms(YSimCore &core) : m_core(core) {}
    void registerOn(YSimDispatch &dispatch, YSimControl &control);

    bool isInRoom(const QString &userId, const QString &roomId);
    // The room's host, the own room's anchor, or the anchor on air in a channel.
    bool mayModerate(const QString &roomId, const QString &userId);
    // Ok when the room exists and the user may moderate it; otherwise the state to answer.
    int moderatorState(const QString &roomId, const QString &userId);
    // The room's host or the own room's anchor.
    bool isHost(const QString &roomId, const QString &userId);
    // Removes the member and sends the leave broadcast; false when not in the room.
    bool leaveAndTell(const QString &roomId, const QString &userId);

private:
    void registerInfoOn(YSimDispatch &dispatch, YSimControl &control); // YSimRoomInfo.cpp

    YSimCore &m_core;
};
