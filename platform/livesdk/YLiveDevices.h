#pragma once

#include "iLive.h"

#include <QString>

#include <mutex>

// Cameras, microphones and players: the machine's devices through Qt
// Multimedia and, when enabled, our test devices. Also remembers which ones are
// open and the volumes; capture and playback themselves belong to the media path.
class YLiveDevices final
{
public:
    static const char *testCameraId() { return "yanto-test-pattern"; }
    static const char *testMicId() { return "yanto-test-tone"; }

    YLiveDevices(bool testDevices, bool systemDevices);

    int cameraList(ilive::DeviceList &out) const;
    int micList(ilive::DeviceList &out) const;
    int playerList(ilive::DeviceList &out) const;

    // 0 = success, ERR_INVALID_PARAM for a device that is not listed.
    int openCamera(const ilive::String &id);
    int openMic(const ilive::String &id);
    int openPlayer(const ilive::String &id);
    int closeCamera();
    int closeMic();
    int setMicVolume(uint32_t volume);
    int setSystemVoiceInputVolume(uint32_t volume);
    int openSystemVoiceInput(const ilive::String &playerPath);
    int closeSystemVoiceInput();

    ilive::String openCameraId() const;

private:
    static bool contains(const ilive::DeviceList &list, const ilive::String &id);

    const bool m_testDevices;
    const bool m_systemDevices;
    mutable std::mutex m_mutex;
    ilive::String m_camera;
    ilive::String m_mic;
    ilive::String m_player;
    uint32_t m_micVolume = 100;
    uint32_t m_systemInputVolume = 100;
    bool m_systemInput = false;
};
