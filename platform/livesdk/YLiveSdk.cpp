/*
 * Implements the public SDK object as a thin front over a network-thread object. Calls that report
 * through callbacks are queued to that thread with post() and return at once, so their success and
 * error callbacks run there, later. Device calls that return a code are first checked by the
 * device list. They are then run synchronously on the network thread through runMedia, so a media
 * failure reaches the caller's return value and the device entry is closed again. Flags that
 * callers read directly (inited, logged in, video format, the two frame sinks) live here in
 * atomics or under a mutex.
 */
#include "YLiveSdk.h"

#include "YLiveDevices.h"
#include "YLiveMedia.h"
#include "YLiveSdkLog.h"
#include "YLiveSdkNet.h"

#include <QDir>
#include <QThread>

namespace {

// Copies exactly size() bytes, so the whole string is taken even when it holds zero bytes.
QByteArray bytesOf(const ilive::String &text)
{
    return QByteArray(text.c_str(), int(text.size()));
}

} // namespace

YLiveSdk::YLiveSdk(const YLiveSdkSettings &settings)
    : m_settings(settings),
      m_log(std::make_unique<YLiveSdkLog>()),
      m_devices(std::make_unique<YLiveDevices>(settings.testDevices, settings.systemDevices))
{
    // The thread has no parent, and the network object is moved to it before the thread starts.
    // Both are deleted in the destructor.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("livesdk-net"));
    m_net = new YLiveSdkNet(settings.relayUrl, settings.requestTimeoutMs, settings.reconnectMs, &m_loggedIn, m_log.get());
    m_net->moveToThread(m_thread);
    m_thread->start();
}

YLiveSdk::~YLiveSdk()
{
    YLiveSdkNet *net = m_net;
    // The socket belongs to the network thread: tear it down there.
    QMetaObject::invokeMethod(net, [net] { delete net; }, Qt::BlockingQueuedConnection);
    // The thread is stopped and joined only after the blocking call above has deleted the network
    // object on its own thread. That blocking call would wait on itself if the destructor ran on
    // the network thread.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void YLiveSdk::post(std::function<void(YLiveSdkNet *)> work)
{
    YLiveSdkNet *net = m_net;
    // Queued even when called from the network thread, so work always runs after the current call
    // returns, in posting order.
    QMetaObject::invokeMethod(net, [net, work = std::move(work)] { work(net); }, Qt::QueuedConnection);
}

void YLiveSdk::failLater(ilive::iLiveErrCallback err, void *data, int code, const char *desc)
{
    // The description is copied because desc need not outlive this call. The error is posted so
    // that it arrives after the refused call has returned, on the network thread like every other
    // result.
    const QByteArray text(desc);
    post([err, data, code, text](YLiveSdkNet *) {
        if (err)
            err(code, text.constData(), data);
    });
}

const char *YLiveSdk::getVersion()
{
    return "YantoLiveSDK 1.0.0";
}

// The arguments are ignored; init only marks the SDK as usable, which login checks.
int YLiveSdk::init(int, int, bool, bool)
{
    m_inited.store(true);
    return ilive::NO_ERR;
}

void YLiveSdk::release(ilive::iLiveSucCallback suc, ilive::iLiveErrCallback, void *data)
{
    // Both flags drop at once, so isInited and isLogin answer false before the network shutdown
    // has run.
    m_inited.store(false);
    m_loggedIn.store(false);
    post([suc, data](YLiveSdkNet *net) {
        net->shutdown();
        if (suc)
            suc(data);
    });
}

void YLiveSdk::setInitOption(int, const ilive::String &)
{
    // No options of ours change the SDK's behaviour.
}

void YLiveSdk::setForceOfflineCallback(ilive::ForceOfflineCallback cb)
{
    post([cb](YLiveSdkNet *net) { net->setForceOfflineCallback(cb); });
}

void YLiveSdk::setMessageCallback(ilive::iLiveMessageCallback cb, void *data)
{
    post([cb, data](YLiveSdkNet *net) { net->setMessageCallback(cb, data); });
}

void YLiveSdk::setVideoCallback1(ilive::iLiveVideoCallback cb, void *data)
{
    {
        std::lock_guard<std::mutex> lock(m_videoMutex);
        // Stored here for videoSink readers on any thread, and forwarded to the media path, which
        // calls the callback on the network thread.
        m_videoSinks[0] = {cb, data};
    }
    post([cb, data](YLiveSdkNet *net) { net->media()->setPreviewCallback(cb, data); });
}

void YLiveSdk::setVideoCallback2(ilive::iLiveVideoCallback cb, void *data)
{
    {
        std::lock_guard<std::mutex> lock(m_videoMutex);
        m_videoSinks[1] = {cb, data};
    }
    post([cb, data](YLiveSdkNet *net) { net->media()->setRemoteCallback(cb, data); });
}

YLiveSdk::VideoSink YLiveSdk::videoSink(int which) const
{
    std::lock_guard<std::mutex> lock(m_videoMutex);
    // Only 1 and 2 name a sink; any other number gives an empty sink with a null callback and null
    // data.
    return which == 1 || which == 2 ? m_videoSinks[which - 1] : VideoSink();
}

void YLiveSdk::setVideoFormat(ilive::E_ColorFormat format)
{
    m_videoFormat.store(format);
    post([format](YLiveSdkNet *net) { net->media()->setVideoFormat(format); });
}

int YLiveSdk::runMedia(const std::function<int(YLiveMedia *)> &work)
{
    YLiveSdkNet *net = m_net;
    // On the network thread a blocking queued call would wait on itself, so the work runs
    // directly.
    if (QThread::currentThread() == m_thread)
        return work(net->media());
    int rc = ilive::NO_ERR;
    // rc and work are captured by reference, which holds only because the blocking call returns
    // after the lambda has finished.
    QMetaObject::invokeMethod(net, [&rc, &work, net] { rc = work(net->media()); }, Qt::BlockingQueuedConnection);
    return rc;
}

void YLiveSdk::login(const ilive::String &userId, const ilive::String &sig, ilive::iLiveSucCallback suc,
                     ilive::iLiveErrCallback err, void *data, const ilive::String &)
{
    if (!isInited()) {
        failLater(err, data, ilive::ERR_NOT_INITED, "SDK not initialised");
        return;
    }
    const QByteArray user = bytesOf(userId);
    const QByteArray signature = bytesOf(sig);
    const YLiveCallbacks cb{suc, err, data};
    post([user, signature, cb](YLiveSdkNet *net) { net->login(user, signature, cb); });
}

void YLiveSdk::logout(ilive::iLiveSucCallback suc, ilive::iLiveErrCallback err, void *data)
{
    const YLiveCallbacks cb{suc, err, data};
    post([cb](YLiveSdkNet *net) { net->logout(cb); });
}

void YLiveSdk::createRoom(const ilive::iLiveRoomOption &roomOption, ilive::iLiveSucCallback suc,
                          ilive::iLiveErrCallback err)
{
    const YLiveCallbacks cb{suc, err, roomOption.data};
    post([roomOption, cb](YLiveSdkNet *net) { net->createRoom(roomOption, cb); });
}

void YLiveSdk::quitRoom(ilive::iLiveSucCallback suc, ilive::iLiveErrCallback err, void *data, int closeDevices)
{
    const YLiveCallbacks cb{suc, err, data};
    // The device list closes the camera at once. The media side closes it on the network thread
    // before the quit request is sent.
    if (closeDevices)
        m_devices->closeCamera();
    post([closeDevices, cb](YLiveSdkNet *net) {
        if (closeDevices)
            net->media()->closeCamera();
        net->quitRoom(closeDevices != 0, cb);
    });
}

void YLiveSdk::sendGroupMessage(const ilive::Message &msg, ilive::iLiveSucCallback suc, ilive::iLiveErrCallback err,
                                void *data)
{
    const YLiveCallbacks cb{suc, err, data};
    // The caller may free its message as soon as we return.
    auto copy = std::make_shared<ilive::Message>(msg);
    post([copy, cb](YLiveSdkNet *net) { net->sendGroupMessage(*copy, cb); });
}

void YLiveSdk::changeRole(const ilive::String &role, ilive::iLiveSucCallback suc, ilive::iLiveErrCallback err,
                          void *data)
{
    const YLiveCallbacks cb{suc, err, data};
    const QByteArray name = bytesOf(role);
    post([name, cb](YLiveSdkNet *net) { net->changeRole(name, cb); });
}

int YLiveSdk::getCameraList(ilive::DeviceList &cameras)
{
    return m_devices->cameraList(cameras);
}

int YLiveSdk::getMicList(ilive::DeviceList &mics)
{
    return m_devices->micList(mics);
}

int YLiveSdk::getPlayerList(ilive::DeviceList &players)
{
    return m_devices->playerList(players);
}

int YLiveSdk::openCamera(const ilive::String &cameraId)
{
    // Order matters: the device list must accept the id first, then the media path opens the
    // device synchronously. The relay's publish state is posted only after both have succeeded.
    int rc = m_devices->openCamera(cameraId);
    if (rc != ilive::NO_ERR)
        return rc;
    // Opened here and now, so that a camera that fails is reported to the caller.
    const QString id = QString::fromUtf8(bytesOf(cameraId));
    rc = runMedia([id](YLiveMedia *media) { return media->openCamera(id); });
    if (rc != ilive::NO_ERR) {
        m_devices->closeCamera();
        return rc;
    }
    post([](YLiveSdkNet *net) { net->setCameraOpen(true); });
    return rc;
}

int YLiveSdk::openMic(const ilive::String &micId)
{
    int rc = m_devices->openMic(micId);
    if (rc != ilive::NO_ERR)
        return rc;
    const QString id = QString::fromUtf8(bytesOf(micId));
    rc = runMedia([id](YLiveMedia *media) { return media->openMic(id); });
    // Undoes the device list's open, so both sides agree that the microphone is closed.
    if (rc != ilive::NO_ERR)
        m_devices->closeMic();
    return rc;
}

int YLiveSdk::openPlayer(const ilive::String &playerId)
{
    const int rc = m_devices->openPlayer(playerId);
    if (rc != ilive::NO_ERR)
        return rc;
    const QString id = QString::fromUtf8(bytesOf(playerId));
    return runMedia([id](YLiveMedia *media) { return media->openPlayer(id); });
}

int YLiveSdk::closeCamera()
{
    const int rc = m_devices->closeCamera();
    // The media side stops capturing first; setCameraOpen(false) then updates the relay's publish
    // state.
    post([](YLiveSdkNet *net) {
        net->media()->closeCamera();
        net->setCameraOpen(false);
    });
    return rc;
}

int YLiveSdk::closeMic()
{
    const int rc = m_devices->closeMic();
    post([](YLiveSdkNet *net) { net->media()->closeMic(); });
    return rc;
}

int YLiveSdk::setMicVolume(uint32_t volume)
{
    const int rc = m_devices->setMicVolume(volume);
    // The volume reaches the media path only when the device list accepted it.
    if (rc == ilive::NO_ERR)
        post([volume](YLiveSdkNet *net) { net->media()->setMicVolume(int(volume)); });
    return rc;
}

int YLiveSdk::setSystemVoiceInputVolume(uint32_t volume)
{
    const int rc = m_devices->setSystemVoiceInputVolume(volume);
    if (rc == ilive::NO_ERR)
        post([volume](YLiveSdkNet *net) { net->media()->setSystemVoiceInputVolume(int(volume)); });
    return rc;
}

int YLiveSdk::openSystemVoiceInput(const ilive::String &playerPath)
{
    int rc = m_devices->openSystemVoiceInput(playerPath);
    if (rc != ilive::NO_ERR)
        return rc;
    rc = runMedia([](YLiveMedia *media) { return media->openSystemVoiceInput(); });
    if (rc != ilive::NO_ERR)
        m_devices->closeSystemVoiceInput();
    return rc;
}

int YLiveSdk::closeSystemVoiceInput()
{
    const int rc = m_devices->closeSystemVoiceInput();
    post([](YLiveSdkNet *net) { net->media()->closeSystemVoiceInput(); });
    return rc;
}

void YLiveSdk::setLogPath(const ilive::String &path)
{
    // An empty path leaves the log's folder empty, and the log writes nothing while its folder is
    // empty.
    const QString folder = QString::fromUtf8(path.c_str());
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    m_log->setFolder(folder);
}
