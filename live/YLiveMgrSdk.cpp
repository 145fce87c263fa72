// The live SDK session: start-up and release, sign-in, SDK rooms, roles, camera, and
// the SDK's callbacks.
#include "YLiveMgr.h"

#include "YDialogs.h"
#include "YLiveRequest.h"
#include "YLiveSdkHandOff.h"
#include "YUserFolders.h"
#include "YantoPromiseError.h"

#include "iLive.h"

#include <QDebug>
#include <QDir>
#include <QPointer>

#include <cstdlib>

using QtPromise::QPromise;
using QtPromise::QPromiseReject;
using QtPromise::QPromiseResolve;

namespace {

// Passes the UTF-8 bytes with an explicit length, so the SDK string holds the whole text rather
// than stopping at a terminator; the QByteArray only has to live until the String is built.
ilive::String sdkString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return ilive::String(utf8.constData(), size_t(utf8.size()));
}

QString fromSdk(const char *text)
{
    // A null pointer from the SDK becomes an empty QString, so callbacks can copy descriptions
    // without checking them first.
    return QString::fromUtf8(text ? text : "");
}

[[noreturn]] void liveInitFailed()
{
    // Shows the box, then ends the process with -1; it never returns, so callers need no path
    // after the call.
    showInformationBox(YLiveMgr::tr("错误"), YLiveMgr::tr("Live初始化失败"));
    std::exit(-1);
}

// ---- SDK callbacks. They run on an SDK thread: each one copies what it got and hands
// the rest to the engine's thread (ylive::onEngineThread), where it logs, sets flags and
// emits. Nothing here reads or writes the engine directly.

void onLoginSuccess(void *)
{
    // The data pointer is ignored; the engine comes from onEngineThread, and the signal settles
    // any promise that settleOnSignals has waiting on it.
    ylive::onEngineThread([](YLiveMgr *engine) { emit engine->sigLoginLiveSuccess(); });
}

void onLoginError(int code, const char *desc, void *)
{
    // The text is copied here, on the SDK thread, because desc belongs to the SDK and need not
    // outlive this call, while the queued lambda runs later.
    const QString text = fromSdk(desc);
    ylive::onEngineThread([code, text](YLiveMgr *engine) { emit engine->sigLoginLiveFailed(code, text); });
}

void onLogoutSuccess(void *)
{
    ylive::onEngineThread([](YLiveMgr *engine) {
        qDebug().noquote() << QStringLiteral("LiveSDK注销成功");
        emit engine->sigLogoutLiveSuccess();
    });
}

void onLogoutError(int code, const char *desc, void *)
{
    const QString text = fromSdk(desc);
    ylive::onEngineThread([code, text](YLiveMgr *engine) {
        qDebug().noquote() << QStringLiteral("LiveSDK注销失败") << "code:" << code << "desc:" << text;
        emit engine->sigLogoutLiveFailed(code, text);
    });
}

void onCreateRoomSuccess(void *)
{
    ylive::onEngineThread([](YLiveMgr *engine) {
        qInfo().noquote() << QStringLiteral("LiveSDK 创建房间成功");
        emit engine->sigLiveSdkCreateRoomSuccess();
        // Once the room is up, the first device from getPlayerList is opened, but only when that
        // call returns 0 and the list is not empty; a missing SDK skips this after the signal has
        // already gone out.
        ilive::iLive *sdk = GetILive();
        if (!sdk)
            return;
        ilive::DeviceList players;
        if (sdk->getPlayerList(players) == 0 && !players.empty())
            sdk->openPlayer(players[0].first);
    });
}

void onCreateRoomError(int code, const char *desc, void *)
{
    const QString text = fromSdk(desc);
    ylive::onEngineThread([code, text](YLiveMgr *engine) {
        qInfo().noquote() << QStringLiteral("LiveSDK 创建房间失败") << code << text;
        emit engine->sigLiveSdkCreateRoomFailed(code, text);
    });
}

void onQuitRoomSuccess(void *)
{
    ylive::onEngineThread([](YLiveMgr *engine) {
        qDebug().noquote() << QStringLiteral("退出LiveSDK直播间成功");
        emit engine->sigLiveSdkQuitRoomSuccess();
    });
}

void onQuitRoomError(int code, const char *desc, void *)
{
    const QString text = fromSdk(desc);
    // Goes through quitRoomFailed, so an ERR_NOT_IN_ROOM code becomes the success signal, the same
    // as for sdkQuitRoom.
    ylive::onEngineThread([code, text](YLiveMgr *engine) { ylive::quitRoomFailed(engine, code, text); });
}

void onChangeRoleSuccess(void *)
{
    ylive::onEngineThread([](YLiveMgr *engine) {
        qInfo().noquote() << QStringLiteral("切换角色成功");
        emit engine->sigChangeRoleSuccess();
    });
}

void onChangeRoleError(int code, const char *desc, void *)
{
    const QString text = fromSdk(desc);
    ylive::onEngineThread([code, text](YLiveMgr *engine) {
        qInfo().noquote() << QStringLiteral("切换角色失败") << text << code;
        emit engine->sigChangeRoleFailed(code, text);
    });
}

void onForceOffline()
{
    ylive::onEngineThread([](YLiveMgr *engine) { emit engine->sigForceOffLine(); });
}

void onRoomDisconnect(int, const char *, void *)
{
    ylive::onEngineThread([](YLiveMgr *engine) {
        qDebug().noquote() << QStringLiteral("已强制退出LiveSDK房间");
        // The code and description are dropped; sdkRoomDisconnected clears the in-room flag before
        // announcing.
        engine->sdkRoomDisconnected();
    });
}

void onMemberStatus(ilive::E_EndpointEventId event, const ilive::Vector<ilive::String> &ids, void *)
{
    // Only the camera-video appear and disappear events are handled; every other endpoint event is
    // dropped before anything is copied.
    if (event != ilive::EVENT_ID_ENDPOINT_HAS_CAMERA_VIDEO && event != ilive::EVENT_ID_ENDPOINT_NO_CAMERA_VIDEO)
        return;
    QStringList users;
    // The ids are converted while the SDK's vector is still valid, and the lambda then owns the
    // QStringList. For example, HAS_CAMERA_VIDEO with two ids emits sigCameraStreamStart twice,
    // once per id, in the SDK's order.
    for (const ilive::String &id : ids)
        users.append(QString::fromUtf8(id.c_str(), int(id.size())));
    const bool started = event == ilive::EVENT_ID_ENDPOINT_HAS_CAMERA_VIDEO;
    ylive::onEngineThread([users, started](YLiveMgr *engine) {
        for (const QString &id : users) {
            if (started) {
                qInfo().noquote() << QStringLiteral("-->LiveSDK视频流开启<--") << id;
                emit engine->sigCameraStreamStart(id);
            } else {
                qInfo().noquote() << QStringLiteral("-->LiveSDK视频流关闭<--") << id;
                emit engine->sigCameraStreamStop(id);
            }
        }
    });
}

// The promise form of one SDK operation: it settles when the operation's success or
// failed signal arrives; the context object ends both connections with the first one.
template <typename Call>
QPromise<void> settleOnSignals(YLiveMgr *engine, void (YLiveMgr::*success)(),
                               void (YLiveMgr::*failed)(int, QString), bool failure8024Resolves,
                               Call &&call)
{
    // call runs only after both connections exist, and the SDK's results arrive queued through
    // onEngineThread, so a result cannot be emitted before this promise is listening.
    return QPromise<void>([&](const QPromiseResolve<void> &resolve, const QPromiseReject<void> &reject) {
        // context has no parent and is deleted only when one of the two signals fires; an
        // operation whose signal never comes leaves it, both connections and the promise pending.
        auto *context = new QObject;
        QObject::connect(engine, success, context, [context, resolve]() {
            QObject::disconnect(context, nullptr, nullptr, nullptr);
            context->deleteLater();
            resolve();
        });
        QObject::connect(engine, failed, context,
                         [context, resolve, reject, failure8024Resolves](int code, const QString &desc) {
                             QObject::disconnect(context, nullptr, nullptr, nullptr);
                             context->deleteLater();
                             // With failure8024Resolves set, the code ERR_NOT_IN_ROOM counts as
                             // success; any other code rejects with a YantoPromiseError carrying
                             // desc and code.
                             if (failure8024Resolves && code == ilive::ERR_NOT_IN_ROOM)
                                 resolve();
                             else
                                 reject(YantoPromiseError{desc, code});
                         });
        call();
    });
}

} // namespace

namespace ylive {

void quitRoomFailed(YLiveMgr *engine, int code, const QString &desc)
{
    // Not in a room is where quitting wants to be.
    if (code == ilive::ERR_NOT_IN_ROOM) {
        qDebug().noquote() << QStringLiteral("退出LiveSDK直播间成功") << desc << code;
        emit engine->sigLiveSdkQuitRoomSuccess();
        return;
    }
    qDebug().noquote() << QStringLiteral("退出直播间失败") << desc << code;
    // Any other code is a real failure and rejects a pending quitSdkRoom promise.
    emit engine->sigLiveSdkQuitRoomFailed(code, desc);
}

void sdkQuitRoom(YLiveMgr *engine)
{
    // Nothing waits on this; the result comes back only as the engine's quit signals. The engine
    // is passed as the data pointer, which the quit callbacks ignore.
    if (ilive::iLive *sdk = GetILive())
        sdk->quitRoom(&onQuitRoomSuccess, &onQuitRoomError, engine, 1);
}

} // namespace ylive

// ---- start-up and release

void YLiveMgr::initLiveSdk()
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << "YLiveMgr init error GetILive NULL";
        // liveInitFailed never returns, so sdk is never used below while null.
        liveInitFailed();
    }
    qInfo().noquote() << QStringLiteral("LiveSDK版本") << QString::fromUtf8(sdk->getVersion());

    const QString logPath = YUserFolders::place(YUserFolders::Kind::Data, QStringLiteral("./log/livesdk"));
    // The log folder is created before its path is handed to the SDK.
    QDir().mkpath(logPath);
    sdk->setLogPath(sdkString(logPath));

    // A root view is created only to learn its type: a YUV view gets I420 frames, any other type
    // RGBA; it is destroyed at once. Without a view, no format is set here.
    if (ilive::iLiveRootView *view = iLiveCreateRootView()) {
        sdk->setVideoFormat(view->type() == ilive::ROOT_VIEW_TYPE_YUV ? ilive::COLOR_FORMAT_I420
                                                                     : ilive::COLOR_FORMAT_RGBA);
        view->destroy();
    }
    sdk->setInitOption(1, ilive::String(""));

    const int appId = ylive::config("tencentAppId").toInt();
    const int accountType = ylive::config("tencentAppType").toInt();
    // A repeated call only warns and skips init, but it still registers both callbacks below
    // again.
    if (sdk->isInited()) {
        qWarning().noquote() << QStringLiteral("警告：LiveSDK重复初始化，请检查是否重复初始化。");
    } else if (sdk->init(appId, accountType, true, false) != 0) {
        liveInitFailed();
    }
    sdk->setForceOfflineCallback(&onForceOffline);
    sdk->setMessageCallback(&ylive::onSdkMessage, nullptr);
}

void YLiveMgr::releaseLiveSdk()
{
    ilive::iLive *sdk = GetILive();
    // Only an initialised SDK is released, and with no callbacks, so there is nothing to wait for.
    if (sdk && sdk->isInited()) {
        sdk->release(nullptr, nullptr, nullptr);
        qDebug().noquote() << QStringLiteral("LiveSDK释放");
    }
}

// ---- promise wrappers

QPromise<void> YLiveMgr::loginLiveSdk()
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qDebug().noquote() << "lambda:login liveSdk failed GetILive null";
        // Rejects with code 0 without calling the SDK.
        return QPromise<void>::reject(YantoPromiseError{QStringLiteral("GetILive null"), 0});
    }
    // The signature is a secret: it goes to the SDK and nowhere else.
    const ilive::String userId = sdkString(ylive::config("userid"));
    const ilive::String sig = sdkString(ylive::config("tlsSig"));
    // true makes a login failure with ERR_NOT_IN_ROOM resolve. The lambda takes userId and sig by
    // reference, which holds because it runs inside settleOnSignals before this function returns.
    return settleOnSignals(this, &YLiveMgr::sigLoginLiveSuccess, &YLiveMgr::sigLoginLiveFailed, true,
                           [&]() { sdk->login(userId, sig, &onLoginSuccess, &onLoginError, nullptr, ilive::String("")); });
}

QPromise<void> YLiveMgr::logoutLiveSdk()
{
    ilive::iLive *sdk = GetILive();
    if (!sdk)
        return QPromise<void>::resolve();
    // When the SDK is not signed in, logout is still called, but without callbacks, and the
    // promise resolves at once.
    if (!sdk->isLogin()) {
        // It may be on its way back to a lost relay: signing out ends that too.
        sdk->logout(nullptr, nullptr, nullptr);
        return QPromise<void>::resolve();
    }
    return settleOnSignals(this, &YLiveMgr::sigLogoutLiveSuccess, &YLiveMgr::sigLogoutLiveFailed, false,
                           [&]() { sdk->logout(&onLogoutSuccess, &onLogoutError, nullptr); });
}

QPromise<void> YLiveMgr::createSdkRoom(int sdkRoomId, const QString &roomId, const QString &role,
                                       qint64 authBits)
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << "lambda:liveSdk CreateRoom failed GetILive null";
        return QPromise<void>::reject(
            YantoPromiseError{QStringLiteral("lambda:liveSdk CreateRoom failed GetILive null"), 0});
    }
    // Camera video, screen video and media files are all requested automatically;
    // qualityIntervalMs 1000 and joinTimeoutMs 0 go to the SDK as they stand.
    ilive::iLiveRoomOption option;
    option.audioCategory = ilive::AUDIO_CATEGORY_MEDIA_PLAY_AND_RECORD;
    option.roomId = uint32_t(sdkRoomId);
    option.videoRecvMode = ilive::VIDEO_RECV_MODE_AUTO_RECV_CAMERA_VIDEO;
    option.groupId = sdkString(roomId);
    option.screenRecvMode = ilive::SCREEN_RECV_MODE_AUTO_RECV_SCREEN_VIDEO;
    option.authBits = uint64_t(authBits);
    option.controlRole = sdkString(role);
    option.authBuffer = ilive::String("");
    option.autoRequestCamera = true;
    option.autoRequestScreen = true;
    option.autoRequestMediaFile = true;
    option.qualityIntervalMs = 1000;
    option.joinTimeoutMs = 0;
    option.extra = ilive::String("");
    // Both listeners reach the engine only through onEngineThread; data carries this, but neither
    // listener uses it.
    option.roomDisconnectListener = &onRoomDisconnect;
    option.memberStatusListener = &onMemberStatus;
    option.qualityParamCallback = nullptr;
    option.deviceOperationCallback = nullptr;
    option.data = this;

    // self guards the then step: if the engine is destroyed before the room comes up, the role is
    // not written.
    QPointer<YLiveMgr> self(this);
    return settleOnSignals(this, &YLiveMgr::sigLiveSdkCreateRoomSuccess, &YLiveMgr::sigLiveSdkCreateRoomFailed,
                           false, [&]() { sdk->createRoom(option, &onCreateRoomSuccess, &onCreateRoomError); })
        .then([self, role]() {
            // The room starts in the role it was created with; a later switch compares to it.
            if (self)
                self->m_state.sdkRole = role;
        });
}

QPromise<void> YLiveMgr::quitSdkRoom()
{
    ilive::iLive *sdk = GetILive();
    if (!sdk)
        return QPromise<void>::resolve();
    // Passes nullptr as data, unlike sdkQuitRoom; a not-in-room failure still resolves, because
    // quitRoomFailed turns it into the success signal rather than relying on the flag.
    return settleOnSignals(this, &YLiveMgr::sigLiveSdkQuitRoomSuccess, &YLiveMgr::sigLiveSdkQuitRoomFailed,
                           false, [&]() { sdk->quitRoom(&onQuitRoomSuccess, &onQuitRoomError, nullptr, 1); });
}

QPromise<void> YLiveMgr::changeRole(const QString &role)
{
    // An unchanged role resolves without calling the SDK. Because sdkRole is set before the switch
    // completes, a second call for a role still being switched to also resolves here.
    if (role == m_state.sdkRole) {
        qInfo().noquote() << QStringLiteral("需要切换的角色和现在的角色一致，不做处理");
        return QPromise<void>::resolve();
    }
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << "changeRole GetLive null";
        return QPromise<void>::reject(YantoPromiseError{QStringLiteral("GetLive null"), 0});
    }
    const QString previous = m_state.sdkRole;
    QPromise<void> result =
        settleOnSignals(this, &YLiveMgr::sigChangeRoleSuccess, &YLiveMgr::sigChangeRoleFailed, false,
                        [&]() { sdk->changeRole(sdkString(role), &onChangeRoleSuccess, &onChangeRoleError); });
    // Stored before the result is known. For example, going from Host to Anchor sets Anchor at
    // once, and if the SDK refuses it goes back to Host.
    m_state.sdkRole = role;
    // A refused switch leaves the old role; remembering the new one would make a retry a no-op.
    QPointer<YLiveMgr> self(this);
    return result.fail([self, role, previous](const YantoPromiseError &error) {
        // Restores only if no later call has replaced the role in the meantime; the error is
        // rethrown so the caller still sees the rejection.
        if (self && self->m_state.sdkRole == role)
            self->m_state.sdkRole = previous;
        throw error;
    });
}

// ---- camera

void YLiveMgr::openCamera(const QString &cameraId)
{
    // An empty id reuses the last one remembered; with none remembered, nothing is opened.
    if (!cameraId.isEmpty())
        m_state.cameraId = cameraId;
    if (m_state.cameraId.isEmpty())
        return;
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << "openCamera fail GetILive null";
        return;
    }
    // The id goes to the SDK in the local 8-bit encoding, with its byte length.
    const QByteArray local = m_state.cameraId.toLocal8Bit();
    sdk->openCamera(ilive::String(local.constData(), size_t(local.size())));
}

void YLiveMgr::closeCamera()
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << "closeCamera fail GetILive null";
        return;
    }
    // cameraId is kept, so a later openCamera with an empty id reopens the same camera.
    sdk->closeCamera();
}

void YLiveMgr::sdkRoomDisconnected()
{
    // Runs on the engine thread, reached from onRoomDisconnect through onEngineThread.
    m_state.inRoom = false;
    emit sigRoomDisconnect();
}
