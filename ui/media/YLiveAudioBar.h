#pragma once

#include <QObject>

class QCheckBox;
class QSlider;
class QWidget;

// The bottom bar's sound controls: the system output volume, the microphone
// and the capture of the system's sound through the live SDK. Finds its check
// boxes and sliders by name in the window.
class YLiveAudioBar final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveAudioBar)

public:
    // Sets the sliders' ranges and start values; the volume slider starts at
    // the system volume.
    explicit YLiveAudioBar(QWidget *window);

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
    QCheckBox *checkBox(const char *name) const;
    QSlider *slider(const char *name) const;

    QWidget *m_window;
};
