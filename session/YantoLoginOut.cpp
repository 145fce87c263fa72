/*
 * Holds the client's session with the platform server through requests sent via YantoServerComm:
 * login trades the account and the MD5 password digest for a user id and ticket, then a logon
 * trades those for the session, the broadcast channel and the heartbeat. State lives in the four
 * member strings and m_loggedIn; a failed login clears them all, a successful logout clears only
 * the flag, and clearSession wipes everything. relogon renews an expired session with the stored
 * ticket, one at a time, counting later calls in m_relogonsWaiting. Every asynchronous step holds
 * the object through a QPointer and checks it before writing members.
 */
#include "YantoLoginOut.h"

#include "YDataTableMgr.h"
#include "YGlobalConfig.h"
#include "YLiveMgr.h"
#include "YPromiseFailureLog.h"
#include "YProtoMsg.h"
#include "YResponseCheck.h"
#include "YResultCode.h"
#include "YVersionInfo.h"
#include "YantoPromiseError.h"
#include "YantoServerBroadCast.h"
#include "YantoServerComm.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QPointer>
#include <QVector>

using QtPromise::QPromise;

namespace {

// Every logout failure (not signed in, a refused request or a failed exchange) is reported as this
// one error, so callers cannot tell the cases apart.
YantoPromiseError logoutError()
{
    return YantoPromiseError{QStringLiteral("LogoutError"), 0};
}

// Rejection for a login answer that arrives after the session object was destroyed; the fail
// handler then skips clearing members.
YantoPromiseError goneError()
{
    return YantoPromiseError{QStringLiteral("会话对象已释放"), 0};
}

// The logon answer names the broadcast channel; connect it and keep the session alive.
void startChannels(const YProtoMsgPtr &logonAnswer, const QString &userId, const QString &ticket)
{
    // Defaults kept if the getters leave them untouched: an empty host and port 0.
    QString host;
    int port = 0;
    logonAnswer->getString(QStringLiteral("host"), &host);
    logonAnswer->getInt32(QStringLiteral("port"), &port);
    // The channel is opened with the user id and the login ticket; the heartbeat is started after
    // it.
    YantoServerBroadCast::instance()->connectTo(host, port, userId, ticket);
    YantoServerComm::instance()->startHeartBeat();
}

// A request nobody waits for: success is logged at info level, a failed exchange as a
// warning.
void sendUnawaited(const QString &fullName, YProtoMsg *request, const QString &successText,
                   const QString &failureText)
{
    // A reply with a non-success status still resolves the chain and only skips the info line;
    // only a rejected exchange reaches logFailure's text.
    logFailure(YantoServerComm::instance()->send(fullName, request).then(
                     [successText](const YantoServerResponse &response) {
                         if (response.status == YResultCode::Success)
                             qInfo().noquote() << successText;
                     }),
                 failureText);
}

} // namespace

YantoLoginOut::YantoLoginOut(QObject *parent)
    : QObject(parent)
{
}

YantoLoginOut::~YantoLoginOut() = default;

QString YantoLoginOut::passwordDigest(const QString &password)
{
    // Always 32 upper-case hex characters whatever the password's length; an empty password still
    // yields a digest.
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QString YantoLoginOut::programVersion() const
{
    // An empty override falls back to the running executable.
    const QString path = m_versionSourcePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                       : m_versionSourcePath;
    QString version;
    // On failure the version is cleared, so the login sends an empty string rather than whatever
    // the lookup left behind.
    if (!versionInfoString(path, QStringLiteral("FileVersion"), &version))
        version.clear();
    return version;
}

QPromise<void> YantoLoginOut::login(const QString &account, const QString &password)
{
    YProtoMsg request;
    request.create(QStringLiteral("UserCmd.proto"), QStringLiteral("UserCmd.login"));
    // Parallel lists: keys and values pair up by position. The account goes as typed.
    const QList<QPair<QString, QString>> params{
        {QStringLiteral("user_from"), QStringLiteral("mobile")},
        {QStringLiteral("phoneNumber"), account},
        {QStringLiteral("password"), passwordDigest(password)},
        {QStringLiteral("version"), programVersion()},
        {QStringLiteral("appId"), QStringLiteral("0")},
        {QStringLiteral("deviceId"), QStringLiteral("0")},
        {QStringLiteral("deviceType"), QStringLiteral("0")},
        {QStringLiteral("mcId"), QStringLiteral("M0")},
        {QStringLiteral("scId"), QStringLiteral("M0_S0")},
    };
    // Each pair adds one entry to both repeated fields, so the nine keys and nine values line up
    // by index; adding to one field without the other would shift every later pair.
    for (const auto &param : params) {
        request.addString(QStringLiteral("paramKey"), param.first);
        request.addString(QStringLiteral("paramValue"), param.second);
    }

    // The callbacks run after the answers arrive; the QPointer turns null if this object is
    // destroyed meanwhile.
    QPointer<YantoLoginOut> self(this);
    return YantoServerComm::instance()
        ->send(QStringLiteral("UserCmd.login"), &request)
        .then([self](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            if (!self)
                throw goneError();
            // Stored before the logon is sent, because the logon and later the broadcast channel
            // are built from them.
            msg->getString(QStringLiteral("userId"), &self->m_userId);
            msg->getString(QStringLiteral("tickToken"), &self->m_tickToken);

            YProtoMsg logon;
            logon.create(QStringLiteral("UserCmd.proto"), QStringLiteral("UserCmd.logon"));
            logon.setString(QStringLiteral("userId"), self->m_userId);
            logon.setString(QStringLiteral("tickToken"), self->m_tickToken);
            // false marks a fresh logon; relogon() sends the same message with true.
            logon.setBool(QStringLiteral("relogon"), false);
            // Returning the send promise makes the next step wait for the logon answer.
            return YantoServerComm::instance()->send(QStringLiteral("UserCmd.logon"), &logon);
        })
        .then([self](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            if (!self)
                throw goneError();

            msg->getString(QStringLiteral("serverId"), &self->m_serverId);
            msg->getString(QStringLiteral("tlsSig"), &self->m_tlsSig);

            QList<int> versions;
            msg->getRepeatedInt32(QStringLiteral("dataVersions"), &versions);
            // The versions are handed over before this promise resolves, so they are in place when
            // YLoginOutMgr's chain next calls YDataTableMgr::update.
            YDataTableMgr::instance()->setVersions(QVector<int>(versions.cbegin(), versions.cend()));

            // relogon() later reads the user id back from here, not from m_userId.
            YGlobalConfig::instance()->setValue(QStringLiteral("userid"), self->m_userId);
            YGlobalConfig::instance()->setValue(QStringLiteral("tlsSig"), self->m_tlsSig);

            startChannels(msg, self->m_userId, self->m_tickToken);
            // Set only after the channels start; any earlier failure leaves the flag false.
            self->m_loggedIn = true;

            QString roomId;
            msg->getString(QStringLiteral("roomId"), &roomId);
            // Not awaited: login resolves without waiting for the stale room to be left.
            if (!roomId.isEmpty())
                self->leaveStaleRoom(roomId);
        })
        .fail([self](const YantoPromiseError &error) {
            // A half-finished login leaves no user id, ticket, signature or server id behind.
            if (self) {
                self->m_userId.clear();
                self->m_tickToken.clear();
                self->m_tlsSig.clear();
                self->m_serverId.clear();
                self->m_loggedIn = false;
            }
            // Rethrown so YLoginOutMgr's own fail handler still sees the original error.
            throw error;
        });
}

void YantoLoginOut::leaveStaleRoom(const QString &roomId)
{
    // Still registered in a room from an earlier run; the sign-in does not wait for it.
    // The engine owns the leave: a refused one is tried again, but never while the
    // user is entering a room, which may be this one.
    qInfo().noquote() << QStringLiteral("发现已在某个房间中，退出该房间");
    // The chain resolves with a bool for the outcome, so ignoreFailure only covers rejections.
    ignoreFailure(YLiveMgr::instance()->leaveStaleRoom(roomId).then([](bool left) {
        if (left)
            qInfo().noquote() << QStringLiteral("退出该房间成功");
        else
            qWarning().noquote() << QStringLiteral("退出该房间失败");
    }),
                  "a leave that fails says so by its result");
}

QPromise<void> YantoLoginOut::logout()
{
    // Reset even when not signed in, so a re-logon queued earlier does not start after the
    // sign-out.
    m_relogonsWaiting = 0;
    if (!m_loggedIn) {
        qInfo().noquote() << QStringLiteral("用户未登录，无需注销");
        // Rejected without contacting the server.
        return QPromise<void>::reject(logoutError());
    }

    YProtoMsg offline;
    offline.create(QStringLiteral("UserCmd.proto"), QStringLiteral("UserCmd.offline"));
    QPointer<YantoLoginOut> self(this);
    return YantoServerComm::instance()
        ->send(QStringLiteral("UserCmd.offline"), &offline)
        .then([self](const YantoServerResponse &response) {
            qDebug() << "Logout";
            // A refused sign-out keeps m_loggedIn true and the heartbeat running.
            if (response.status != YResultCode::Success)
                throw logoutError();
            // Stopped only on success; YLoginOutMgr closes the broadcast channel afterwards.
            YantoServerComm::instance()->stopHeartBeat();
            if (self)
                self->m_loggedIn = false;
        })
        .fail([](const YantoPromiseError &) { throw logoutError(); });
}

void YantoLoginOut::relogon()
{
    // Two re-logons at once may be answered out of order; the session cookie of
    // the one the server replaced would then be kept and every request refused.
    if (m_relogonRunning) {
        // Counted, not dropped: three calls while one re-logon runs set the count to 3, and each
        // ending starts one more, so three further logons run one after another.
        ++m_relogonsWaiting;
        return;
    }
    m_relogonRunning = true;
    YProtoMsg logon;
    logon.create(QStringLiteral("UserCmd.proto"), QStringLiteral("UserCmd.logon"));
    // The user id comes from the global configuration written at login.
    logon.setString(QStringLiteral("userId"),
                    YGlobalConfig::instance()->value(QStringLiteral("userid")));
    // Reuses the ticket from the first login; no new ticket is requested.
    logon.setString(QStringLiteral("tickToken"), m_tickToken);
    logon.setBool(QStringLiteral("relogon"), true);

    QPointer<YantoLoginOut> self(this);
    const auto chain = YantoServerComm::instance()
        ->send(QStringLiteral("UserCmd.logon"), &logon)
        .then([self](const YantoServerResponse &response) {
            // A refused re-logon is only logged and returns before the channel code, so the
            // existing broadcast connection is left as it was.
            if (response.status != YResultCode::Success || !response.msg || !response.msg->isValid()) {
                qWarning().noquote() << QStringLiteral("重新登录失败") << response.status;
                return;
            }
            // Checked after the status, so a failed answer is still logged when the object is
            // gone.
            if (!self)
                return;
            const YProtoMsgPtr msg = response.msg;
            // The live SDK signs in with the newest signature when it has to again.
            QString sig;
            // Only a non-empty signature replaces the stored one.
            if (msg->getString(QStringLiteral("tlsSig"), &sig) && !sig.isEmpty()) {
                self->m_tlsSig = sig;
                YGlobalConfig::instance()->setValue(QStringLiteral("tlsSig"), sig);
            }

            // The old channel is closed before one is opened with the host and port from this
            // answer.
            YantoServerBroadCast::instance()->close();
            startChannels(msg, self->m_userId, self->m_tickToken);

            QString roomId;
            msg->getString(QStringLiteral("roomId"), &roomId);
            if (!roomId.isEmpty())
                self->reenterRoom(roomId);
        })
        .finally([self]() {
            if (!self)
                return;
            // Cleared in finally so both success and failure free the slot for the next re-logon.
            self->m_relogonRunning = false;
            // One waiting call is consumed per ending, and relogon() builds a fresh request for
            // it.
            if (self->m_relogonsWaiting > 0) {
                --self->m_relogonsWaiting;
                self->relogon();
            }
        });
    // A rejection of the whole chain is logged under this text.
    logFailure(chain, QStringLiteral("重新登录失败"));
}

void YantoLoginOut::reenterRoom(const QString &roomId)
{
    qInfo().noquote() << QStringLiteral("发现已在某个房间中");
    // Only the room the engine is in; a room the server remembers from elsewhere is not ours.
    if (roomId != YLiveMgr::instance()->m_roomId)
        return;

    qInfo().noquote() << QStringLiteral("重连后，重新进入直播间");
    YProtoMsg enter;
    enter.create(QStringLiteral("RoomCmd.proto"), QStringLiteral("RoomCmd.enter"));
    enter.setString(QStringLiteral("roomId"), roomId);
    // Re-entering is sent with an empty room password.
    enter.setString(QStringLiteral("password"), QString());
    sendUnawaited(QStringLiteral("RoomCmd.enter"), &enter, QStringLiteral("重新进入直播间成功"),
                  QStringLiteral("重新进入直播间失败"));
}

void YantoLoginOut::clearSession()
{
    // A re-logon still waiting belongs to the session that ends here.
    m_relogonsWaiting = 0;
    // Same fields a failed login clears; m_relogonRunning is untouched, so a re-logon under way
    // still finishes and resets it itself.
    m_userId.clear();
    m_tickToken.clear();
    m_tlsSig.clear();
    m_serverId.clear();
    m_loggedIn = false;
}
