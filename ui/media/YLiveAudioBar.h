#pragma once

#include <QObject>

class QCheckBox;
class QSlider;

// The bottom bar's sound controls: the system output volume, the microphone
// and the capture of the system's sound through the live SDK.
class YLiveAudioBar final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveAudioBar)

public:
    // The window's check boxes and sliders, filled from its form.
    struct Widgets
    {
        QSlider *sound = nullptr;
        QCheckBox *microPhone = nullptr;
        QSlider *microPhoneLevel = nullptr;
        QCheckBox *soundCatch = nullptr;
        QSlider *soundCatchLevel = nullptr;
    };

    // Sets the sliders' ranges and start values (the volume slider starts at
    // the system volume), then follows the boxes and sliders.
    explicit YLiveAudioBar(const Widgets &widgets, QObject *parent = nullptr);

    // Master volume of the default output device, 0..100; 0 when it cannot be read.
    static int systemVolume();
    // Unmutes the device and sets its level: 0..1 in mode 0 (scalar), decibels
    // in mode 1; any other mode sets nothing. False when nothing was set.
    static bool setSystemVolume(double level, int mode);

public slots:
    void sltOpenOrCloseSystemSound(int state);
    void sltSystemVoiceValue(int value);
    void sltOpenOrCloseMicroPhone(int state);
    void sltMicroPhoneVoiceValue(int value);
    void sltSystemVoiceCatchValue(int value);
    void sltOpenMicroPhone();
    void sltCloseMicroPhone();

private:
    const Widgets m_ui;
};
