#pragma once

// The actType of "RoomCmd.action" and of its broadcast: one list for the client and
// the simulator, so both sides name a number the same way.
namespace YRoomAction {

enum Type : int {
    UpOnMic = 1,       // broadcast: a viewer is on the microphone
    Disconnect = 2,    // the microphone link ends
    QueueChanged = 7,  // broadcast: the microphone queue changed
    Refuse = 9,        // a microphone request is refused
    AudienceRefuses = 10,
    Kick = 18,
    CloseMic = 20,
    DoubleMicTime = 21,
    JoinList = 25,     // the rotation list of a channel room
    LeaveList = 26,
    DoubleLiveTime = 27,
    OnAir = 28,
    OffAir = 29,
    Accept = 30,       // a microphone request is accepted
    LiveOpened = 31,   // broadcast: a room went live
    LiveClosed = 32,
    MicApplied = 33,   // broadcast only: a new microphone request
    ReleaseMic = 34,
    HostOffers = 35,   // the host puts an anchor on air
    RefuseOffer = 37,
    // Request: a viewer asks for the microphone. Broadcast: an anchor applied to the
    // rotation list; clients keep that one for the host's approval, so a microphone
    // request must never be told with this number.
    Apply = 38,
    ListApplied = 38,
    AgreeApplication = 39,
    RefuseApplication = 40,
};

} // namespace YRoomAction
