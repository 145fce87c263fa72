#pragma once

#include "YMediaSources.h"

#include <QtMultimedia/QAudio>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtMultimedia/QCameraInfo>

class QAudioInput;
class QAudioOutput;
class QCamera;
class QIODevice;
class YAudioMixer;
class YCaptureSurface;

// Audio devices worth offering: the sound server's devices and one entry per
// ALSA sound card; ALSA's plugin aliases ("null", "pulse", "speex", ...) are
// left out, they either swallow sound or duplicate the sound server's devices.
QList<QAudioDeviceInfo> yAudioDevices(QAudio::Mode mode);
QAudioFormat yLiveAudioFormat();

class YDeviceCamera final : public YVideoSource
{
    Q_OBJECT
public:
    YDeviceCamera(const QCameraInfo &info, int width, int height);
    ~YDeviceCamera() override;
    bool start(QString *error) override;
    void stop() override;

private:
    QCameraInfo m_info;
    int m_width;
    int m_height;
    QCamera *m_camera = nullptr;
    YCaptureSurface *m_surface = nullptr;
};

class YDeviceMicrophone final : public YAudioSource
{
    Q_OBJECT
public:
    explicit YDeviceMicrophone(const QAudioDeviceInfo &info);
    ~YDeviceMicrophone() override;
    bool start(QString *error) override;
    void stop() override;

private:
    void readAvailable();

    QAudioDeviceInfo m_info;
    QAudioInput *m_input = nullptr;
    QIODevice *m_io = nullptr;
    YAudioFrame m_pending;
};

// Plays the mixer's output on one output device. Lives on a thread with an
// event loop; the sound system pulls from the mixer as it needs samples.
class YAudioPlayer final : public QObject
{
    Q_OBJECT
public:
    explicit YAudioPlayer(YAudioMixer *mixer, QObject *parent = nullptr);
    ~YAudioPlayer() override;
    // An empty id picks the default output device.
    bool open(const QString &deviceId, QString *error);
    void close();
    bool isOpen() const { return m_output != nullptr; }

private:
    YAudioMixer *m_mixer;
    QAudioOutput *m_output = nullptr;
    QIODevice *m_pull = nullptr;
};
