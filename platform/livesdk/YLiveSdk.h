/*
 * Declares the SDK object behind the ilive interface. Its public methods may be called from any
 * thread. The state they touch directly is atomic or guarded by m_videoMutex. Everything else goes
 * to a network-thread object, either through post or through a blocking call. That object is held
 * by raw pointer and deleted on its own thread by the destructor.
 */
#pragma once

#include "iLive.h"
#include "YLiveSdkSettings.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class YLiveDevices;
class YLiveSdkLog;
class YLiveSdkNet;

// The SDK object. GetILive() hands out the process's one instance; tests create
// several to act as several clients.
class YLiveSdk final : public ilive::iLive
{
public:
    // Starts the network thread at once and keeps a copy of the settings.
    explicit YLiveSdk(const YLiveSdkSettings &settings);
    ~YLiveSdk() override;
    // Copying is disabled because each instance owns a thread and a network object.
    YLiveSdk(const YLiveSdk &) = delete;
    YLiveSdk &operator=(const YLiveSdk &) = delete;

    const char *getVersion() override;
    int init(int sdkAppId, int accountType, bool imSupport, bool forceOffline) override;
    void release(ilive::iLiveSucCallback suc, ilive::iLiveErrCallback err, void *data) override;
    // Read without a thread hop; init sets it and release clears it.
    bool isInited() override { return m_inited.load(); }
    void setInitOption(int option, const ilive::String &value) override;
    void setForceOfflineCallback(ilive::ForceOfflineCallback cb) override;
    void setMessageCallback(ilive::iLiveMessageCallback cb, void *data) override;
    void setVideoCallback1(ilive::iLiveVideoCallback cb, void *data) override;
    void setVideoCallback2(ilive::iLiveVideoCallback cb, void *data) override;
    void setVideoFormat(ilive::E_ColorFormat format) override;

    void login(const ilive::String &userId, const ilive::String &sig, ilive::iLiveSucCallback suc,
               ilive::iLiveErrCallback err, void *data, const ilive::String &extra) override;
    void logout(ilive::iLiveSucCallback suc, ilive::iLiveErrCallback err, void *data) override;
    // The network object holds a pointer to this flag. It sets the flag on a successful sign-in
    // and clears it whenever the connection closes; release clears it too.
    bool isLogin() override { return m_loggedIn.load(); }
    void createRoom(const ilive::iLiveRoomOption &roomOption, ilive::iLiveSucCallback suc,
                    ilive::iLiveErrCallback err) override;
    void quitRoom(ilive::iLiveSucCallback suc, ilive::iLiveErrCallback err, void *data, int closeDevices) override;
    void sendGroupMessage(const ilive::Message &msg, ilive::iLiveSucCallback suc, ilive::iLiveErrCallback err,
                          void *data) override;
    void changeRole(const ilive::String &role, ilive::iLiveSucCallback suc, ilive::iLiveErrCallback err,
                    void *data) override;

    int getCameraList(ilive::DeviceList &cameras) override;
    int getMicList(ilive::DeviceList &mics) override;
    int getPlayerList(ilive::DeviceList &players) override;
    int openCamera(const ilive::String &cameraId) override;
    int openMic(const ilive::String &micId) override;
    int openPlayer(const ilive::String &playerId) override;
    int closeCamera() override;
    int closeMic() override;
    int setMicVolume(uint32_t volume) override;
    int setSystemVoiceInputVolume(uint32_t volume) override;
    int openSystemVoiceInput(const ilive::String &playerPath) override;
    int closeSystemVoiceInput() override;
    void setLogPath(const ilive::String &path) override;

    // The SDK's network thread (tests check where callbacks run).
    QThread *networkThread() const { return m_thread; }
    // The last format set, read here without waiting for the network thread to apply it.
    ilive::E_ColorFormat videoFormat() const { return m_videoFormat.load(); }

    // The registered frame callbacks, for the media path: 1 local preview, 2 room members.
    struct VideoSink
    {
        ilive::iLiveVideoCallback cb = nullptr;
        void *data = nullptr;
    };
    // Takes 1 or 2, matching setVideoCallback1 and setVideoCallback2; other numbers give an empty
    // sink.
    VideoSink videoSink(int which) const;

private:
    // Runs work on the network thread, after the caller's call has returned.
    void post(std::function<void(YLiveSdkNet *)> work);
    // Same, for an operation refused before it reached the network.
    void failLater(ilive::iLiveErrCallback err, void *data, int code, const char *desc);

    YLiveSdkSettings m_settings;
    std::atomic<bool> m_inited{false};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<ilive::E_ColorFormat> m_videoFormat{ilive::COLOR_FORMAT_I420};
    // Mutable so that the const videoSink can lock it; it guards only m_videoSinks.
    mutable std::mutex m_videoMutex;
    // Index 0 holds callback 1 and index 1 holds callback 2.
    VideoSink m_videoSinks[2];
    std::unique_ptr<YLiveSdkLog> m_log;
    std::unique_ptr<YLiveDevices> m_devices;
    QThread *m_thread = nullptr;
    // Created in the constructor and moved to m_thread. It is reached only through post, runMedia
    // or the destructor's blocking call.
    YLiveSdkNet *m_net = nullptr;
};
