// The live relay's place in the simulator: it asks the room state through the
// seam and ends a kicked member's SDK room.

#include "YSimCore.h"

#include "YLiveRelay.h"
#include "YSimBroadcastHub.h"
#include "YSimControl.h"
#include "YSimHttp.h"

namespace {

// The relay's code for a room the platform ended (see relay/PROTOCOL.md).
constexpr int kLiveKickedCode = 8053;

} // namespace

bool YSimCore::startLiveRelay(const QHostAddress &address, QString *error)
{
    YLiveRelayHooks hooks;
    YSimRelaySeam &seam = relaySeam();
    hooks.verifySignature = [&seam](const QString &userId, const QString &sig) {
        return seam.verifySignature(userId, sig);
    };
    hooks.hasEnteredRoom = [&seam](const QString &userId, const QString &roomId) {
        return seam.isInRoom(userId, roomId);
    };
    hooks.isMuted = [&seam](const QString &userId, const QString &roomId) { return seam.isMuted(userId, roomId); };
    if (m_config.logRequests)
        hooks.log = ySimLog;
    m_liveRelay = new YLiveRelay(hooks, this);
    YLiveRelayConfig liveConfig;
    liveConfig.address = address;
    liveConfig.port = m_config.livePort;
    return m_liveRelay->start(liveConfig, error);
}

void YSimCore::registerLiveControls()
{
    // A kicked member loses its SDK room too, as a real platform would end it.
    relaySeam().onKicked([this](const QString &userId, const QString &) {
        if (m_liveRelay)
            m_liveRelay->endMemberRoom(userId, kLiveKickedCode, QStringLiteral("kicked out of the room"));
    });
    m_control->addCall(QStringLiteral("live-publish"), [this](const QJsonObject &args) {
        QString userId;
        QString error;
        if (!YSimControl::stringArg(args, QStringLiteral("userId"), &userId, &error))
            return YSimControl::error(400, error);
        if (!m_liveRelay || !m_liveRelay->setPublishing(userId, args.value("camera").toBool()))
            return YSimControl::error(400, QStringLiteral("user not in an SDK room or may not publish"));
        return YSimControl::ok();
    });
    m_control->addCall(QStringLiteral("live-drop"), [this](const QJsonObject &args) {
        QString userId;
        QString error;
        if (!YSimControl::stringArg(args, QStringLiteral("userId"), &userId, &error))
            return YSimControl::error(400, error);
        if (!m_liveRelay || !m_liveRelay->dropMember(userId))
            return YSimControl::error(400, QStringLiteral("user not connected to the live relay"));
        return YSimControl::ok();
    });
    // Whether a user is still signed in anywhere: open sessions, broadcast
    // connections, a live-relay sign-in.
    m_control->addCall(QStringLiteral("online"), [this](const QJsonObject &args) {
        QString userId;
        QString error;
        if (!YSimControl::stringArg(args, QStringLiteral("userId"), &userId, &error))
            return YSimControl::error(400, error);
        if (userId.isEmpty())
            return YSimControl::error(400, QStringLiteral("userId missing"));
        return YSimControl::ok({{"sessions", m_store.accounts().openSessions(userId)},
                                {"broadcast", m_hub->connections(userId)},
                                {"relay", m_liveRelay && m_liveRelay->isSignedIn(userId)}});
    });
}
