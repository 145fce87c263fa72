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
    // Removes the member and sends the leave broadcast; false when not in the room.
    bool leaveAndTell(const QString &roomId, const QString &userId);

private:
    YSimCore &m_core;
};
