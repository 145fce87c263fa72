#pragma once

#include "YSimUnit.h"

#include <QString>

class YSimCore;
class YSimDispatch;
class YSimControl;
struct YSimRoomLive;

namespace RoomCmd {
class action;
}

// "RoomCmd.action": the microphone queue, the anchors' rotation list with the
// anchor on air, and kicks (handed to moderation). Each action changes the
// room's live state and tells the room with a room-action broadcast. Linked
// microphones and the anchor on air count down on the simulator's clock.
class YSimQueues final
{
public:
    static constexpr int kMicSeconds = 120;
    static constexpr int kLiveSeconds = 600;

    explicit YSimQueues(YSimCore &core) : m_core(core) {}
    void registerOn(YSimDispatch &dispatch, YSimControl &control);

    // A member left the room: out of every queue, off air, out of the host seat.
    void memberLeft(const QString &roomId, const QString &userId);
    // Ends links and air times that have run out.
    void tick();

    YSimAnswer act(const RoomCmd::action &request, const YSimCaller &caller);

private:
    YSimAnswer micAction(const QString &roomId, YSimRoomLive &live, int actType, const QString &actor,
                         const QString &target, int position);
    YSimAnswer liveAction(const QString &roomId, YSimRoomLive &live, int actType, const QString &actor,
                          const QString &target);
    void promoteWaiting(const QString &roomId, YSimRoomLive &live);
    void goOnAir(const QString &roomId, YSimRoomLive &live, const QString &anchorId);
    void goOffAir(const QString &roomId, YSimRoomLive &live, bool advance);
    void endLink(const QString &roomId, YSimRoomLive &live, int index);

    YSimCore &m_core;
};
