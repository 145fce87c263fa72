#pragma once

#include "YAudioFormat.h"
#include "YVideoFrame.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <functional>
#include <memory>

class QTimer;
class YToneGenerator;

struct YDeviceEntry
{
    QString id;
    QString name;
};

// A camera. Lives on the thread that created it, which must run an event loop;
// the frame handler is called on that thread.
class YVideoSource : public QObject
{
    Q_OBJECT
public:
    using FrameHandler = std::function<void(const YVideoFramePtr &)>;
    using ErrorHandler = std::function<void(const QString &)>;

    ~YVideoSource() override = default;
    virtual bool start(QString *error) = 0;
    virtual void stop() = 0;
    void setFrameHandler(FrameHandler handler) { m_onFrame = std::move(handler); }
    // Failures after a successful start (device unplugged, capture error).
    void setErrorHandler(ErrorHandler handler) { m_onError = std::move(handler); }

protected:
    void deliver(const YVideoFramePtr &frame)
    {
        if (m_onFrame)
            m_onFrame(frame);
    }
    void fail(const QString &text)
    {
        if (m_onError)
            m_onError(text);
    }

private:
    FrameHandler m_onFrame;
    ErrorHandler m_onError;
};

// A microphone or other sound source delivering 20 ms frames.
class YAudioSource : public QObject
{
    Q_OBJECT
public:
    using FrameHandler = std::function<void(const YAudioFrame &)>;

    ~YAudioSource() override = default;
    virtual bool start(QString *error) = 0;
    virtual void stop() = 0;
    void setFrameHandler(FrameHandler handler) { m_onFrame = std::move(handler); }

protected:
    void deliver(const YAudioFrame &frame)
    {
        if (m_onFrame)
            m_onFrame(frame);
    }

private:
    FrameHandler m_onFrame;
};

class YTestPatternCamera final : public YVideoSource
{
    Q_OBJECT
public:
    YTestPatternCamera(const QString &label, int width, int height, int fps);
    bool start(QString *error) override;
    void stop() override;

private:
    void tick();

    QString m_label;
    int m_width;
    int m_height;
    int m_fps;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    qint64 m_sent = 0;
};

class YTestToneMicrophone final : public YAudioSource
{
    Q_OBJECT
public:
    explicit YTestToneMicrophone(double frequency = 440.0);
    ~YTestToneMicrophone() override;
    bool start(QString *error) override;
    void stop() override;

private:
    void tick();

    double m_frequency;
    std::unique_ptr<YToneGenerator> m_tone;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    qint64 m_sent = 0;
};

// The machine's devices through Qt Multimedia, plus the test devices that the
// SDK's settings switch on.
namespace YMediaDevices {
extern const QString kTestPatternCameraId;
extern const QString kTestToneMicrophoneId;

QVector<YDeviceEntry> cameras(bool withTestPattern);
QVector<YDeviceEntry> microphones(bool withTestTone);
QVector<YDeviceEntry> players();

struct CameraOptions
{
    QString label; // drawn into the test pattern: the user id
    int width = 640;
    int height = 360;
    int fps = 30;
};
// Null with *error set for an unknown id or a device Qt cannot open.
std::unique_ptr<YVideoSource> createCamera(const QString &id, const CameraOptions &options, QString *error);
std::unique_ptr<YAudioSource> createMicrophone(const QString &id, QString *error);
} // namespace YMediaDevices
