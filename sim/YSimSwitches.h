#pragma once

#include <QString>

class YSimCore;
class YSimDispatch;
class YSimControl;

// The host seat and the room's switches: "LiveRoomCmd.setLiveRoomManagerMic"
// (and with confirm, control of the microphones), the open-microphone switch,
// "modifyLiveRoom" with the prank switch, and the room mode (a test control).
class YSimSwitches final
{
public:
    explicit YSimSwitches(YSimCore &core) : m_core(core) {}
    void registerOn(YSimDispatch &dispatch, YSimControl &control);

    void leaveHostSeat(const QString &roomId, const QString &userId);
    void setRoomMode(const QString &roomId, int mode);
    void setControlMic(const QString &roomId, const QString &byUserId, bool on);

private:
    YSimCore &m_core;
};
