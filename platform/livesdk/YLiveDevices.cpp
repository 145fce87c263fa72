/*
 * Lists cameras, microphones and players for the live SDK, and records which ones are open. The
 * list calls build DeviceLists from Qt Multimedia and the fixed test ids. Each open call accepts
 * only an id that the matching list shows at that moment, then stores it under the mutex. Nothing
 * here starts capture or playback; volumes and the system-input flag are only stored.
 */
#include "YLiveDevices.h"

#include "YDeviceCapture.h"

#include <QAudioDeviceInfo>
#include <QCameraInfo>

namespace {

// Both strings are converted to UTF-8 and passed with explicit lengths to build the id/name pair.
void add(ilive::DeviceList &out, const QString &id, const QString &name)
{
    const QByteArray idBytes = id.toUtf8();
    const QByteArray nameBytes = name.toUtf8();
    out.push_back(ilive::Pair<ilive::String, ilive::String>(ilive::String(idBytes.constData(), size_t(idBytes.size())),
                                                            ilive::String(nameBytes.constData(), size_t(nameBytes.size()))));
}

// The device name serves as both id and label.
void addAudio(ilive::DeviceList &out, QAudio::Mode mode)
{
    // The devices the media path can open: ALSA's plugin aliases are left out.
    for (const QAudioDeviceInfo &info : yAudioDevices(mode))
        add(out, info.deviceName(), info.deviceName());
}

} // namespace

YLiveDevices::YLiveDevices(bool testDevices, bool systemDevices)
    : m_testDevices(testDevices), m_systemDevices(systemDevices)
{
}

// out is cleared first. System cameras, using the device name as id and the description as label,
// come before the test camera. The call returns NO_ERR even when the list is empty.
int YLiveDevices::cameraList(ilive::DeviceList &out) const
{
    out.clear();
    if (m_systemDevices) {
        for (const QCameraInfo &info : QCameraInfo::availableCameras())
            add(out, info.deviceName(), info.description());
    }
    if (m_testDevices)
        add(out, QString::fromLatin1(testCameraId()), QStringLiteral("测试图案摄像头"));
    return ilive::NO_ERR;
}

int YLiveDevices::micList(ilive::DeviceList &out) const
{
    out.clear();
    if (m_systemDevices)
        addAudio(out, QAudio::AudioInput);
    if (m_testDevices)
        add(out, QString::fromLatin1(testMicId()), QStringLiteral("测试音麦克风"));
    return ilive::NO_ERR;
}

// There is no test player, so with system devices off this list is empty and openPlayer refuses
// every id.
int YLiveDevices::playerList(ilive::DeviceList &out) const
{
    out.clear();
    if (m_systemDevices)
        addAudio(out, QAudio::AudioOutput);
    return ilive::NO_ERR;
}

bool YLiveDevices::contains(const ilive::DeviceList &list, const ilive::String &id)
{
    for (const auto &device : list) {
        if (device.first == id)
            return true;
    }
    return false;
}

// The list is rebuilt on every call, so a camera that disappeared since the caller's last listing
// is refused. An empty id is always refused. Only the assignment runs under the lock.
int YLiveDevices::openCamera(const ilive::String &id)
{
    ilive::DeviceList list;
    cameraList(list);
    if (id.empty() || !contains(list, id))
        return ilive::ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_camera = id;
    return ilive::NO_ERR;
}

int YLiveDevices::openMic(const ilive::String &id)
{
    ilive::DeviceList list;
    micList(list);
    if (id.empty() || !contains(list, id))
        return ilive::ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mic = id;
    return ilive::NO_ERR;
}

int YLiveDevices::openPlayer(const ilive::String &id)
{
    ilive::DeviceList list;
    playerList(list);
    if (id.empty() || !contains(list, id))
        return ilive::ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_player = id;
    return ilive::NO_ERR;
}

int YLiveDevices::closeCamera()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty id is what openCameraId returns when no camera is open.
    m_camera = ilive::String();
    return ilive::NO_ERR;
}

int YLiveDevices::closeMic()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mic = ilive::String();
    return ilive::NO_ERR;
}

int YLiveDevices::setMicVolume(uint32_t volume)
{
    // Valid volumes are 0 to 100 inclusive. A rejected value leaves the previous volume in place.
    if (volume > 100)
        return ilive::ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_micVolume = volume;
    return ilive::NO_ERR;
}

int YLiveDevices::setSystemVoiceInputVolume(uint32_t volume)
{
    if (volume > 100)
        return ilive::ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_systemInputVolume = volume;
    return ilive::NO_ERR;
}

// The player path is ignored; only the flag changes.
int YLiveDevices::openSystemVoiceInput(const ilive::String &)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_systemInput = true;
    return ilive::NO_ERR;
}

int YLiveDevices::closeSystemVoiceInput()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_systemInput = false;
    return ilive::NO_ERR;
}

ilive::String YLiveDevices::openCameraId() const
{
    // Returns a copy made under the lock, so a caller on another thread sees a whole value.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_camera;
}
