#pragma once

#include <QString>

#include <functional>

// What the live relay needs from the room state, in one place. The relay lives on
// the simulator's thread like every other unit, so these calls need no locking.
//
//   YSimRelaySeam &seam = core.relaySeam();
//   seam.isInRoom(userId, roomId)   - entered through "RoomCmd.enter" and not left
//   seam.isMuted(userId, roomId)    - "LiveRoomCmd.forbidMsg" is in force
//   seam.onKicked([](userId, roomId) { ... })
//                                   - called after a member is kicked out of a room
//                                     (already removed and told); the relay ends that
//                                     member's SDK room with the room-disconnect callback
//   seam.verifySignature(userId, signature)
//                                   - the signature the logon answer issued
class YSimRelaySeam
{
public:
    using KickListener = std::function<void(const QString &userId, const QString &roomId)>;

    virtual ~YSimRelaySeam() = default;
    virtual bool isInRoom(const QString &userId, const QString &roomId) = 0;
    virtual bool isMuted(const QString &userId, const QString &roomId) = 0;
    virtual bool verifySignature(const QString &userId, const QString &signature) = 0;
    // Listeners stay for the simulator's lifetime.
    virtual void onKicked(KickListener listener) = 0;
};
