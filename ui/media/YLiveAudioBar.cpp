#include "YLiveAudioBar.h"

#include "YSystemVolume.h"
#include "iLive.h"

#include <QCheckBox>
#include <QDebug>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>

namespace {

constexpr int Checked = 2;
constexpr int StartLevel = 50;

// The first microphone the SDK lists; empty when there is none or the list
// cannot be read.
ilive::String firstMic(ilive::iLive *sdk)
{
    ilive::DeviceList mics;
    const int rc = sdk->getMicList(mics);
    if (rc != ilive::NO_ERR || mics.empty()) {
        qWarning().noquote() << QStringLiteral("getMicList fail") << rc << mics.size();
        return ilive::String();
    }
    return mics[0].first;
}

} // namespace

YLiveAudioBar::YLiveAudioBar(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // Start values only: nothing here may reach the devices.
    if (QSlider *volume = slider("horizontalSlider_sound")) {
        const QSignalBlocker block(volume);
        volume->setRange(0, 100);
        volume->setValue(systemVolume());
    }
    for (const char *name : {"horizontalSlider_microPhone", "horizontalSlider_soundCatch"}) {
        if (QSlider *level = slider(name)) {
            const QSignalBlocker block(level);
            level->setRange(0, 100);
            level->setValue(StartLevel);
            level->setEnabled(false);
        }
    }
    for (const char *name : {"checkBox_microPhone", "checkBox_soundCatch"}) {
        if (QCheckBox *box = checkBox(name)) {
            const QSignalBlocker block(box);
            box->setChecked(false);
        }
    }
}

QCheckBox *YLiveAudioBar::checkBox(const char *name) const
{
    return m_window->findChild<QCheckBox *>(QLatin1String(name));
}

QSlider *YLiveAudioBar::slider(const char *name) const
{
    return m_window->findChild<QSlider *>(QLatin1String(name));
}

// ---------------------------------------------------------------- system output

int YLiveAudioBar::systemVolume()
{
    bool ok = false;
    QString error;
    const int level = YSystemVolume::read(&ok, &error);
    if (!ok) {
        qWarning().noquote() << QStringLiteral("systemVolume fail") << error;
        return 0;
    }
    return qBound(0, level, 100);
}

bool YLiveAudioBar::setSystemVolume(double level, int mode)
{
    if (mode != int(YSystemVolume::Mode::Scalar) && mode != int(YSystemVolume::Mode::Decibel))
        return false;
    QString error;
    if (!YSystemVolume::write(level, YSystemVolume::Mode(mode), &error)) {
        qWarning().noquote() << QStringLiteral("setSystemVolume fail") << error;
        return false;
    }
    return true;
}

void YLiveAudioBar::sltSystemVoiceValue(int value)
{
    setSystemVolume(value / 100.0, int(YSystemVolume::Mode::Scalar));
}

// ---------------------------------------------------------------- microphone

void YLiveAudioBar::sltOpenMicroPhone()
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << QStringLiteral("sltOpenMicroPhone GetILive null");
        return;
    }
    qDebug().noquote() << QStringLiteral("打开话筒");
    const ilive::String mic = firstMic(sdk);
    if (mic.empty())
        return;
    const int rc = sdk->openMic(mic);
    if (rc != ilive::NO_ERR)
        qWarning().noquote() << QStringLiteral("openMic fail") << rc;
}

void YLiveAudioBar::sltCloseMicroPhone()
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << QStringLiteral("sltCloseMicroPhone GetILive null");
        return;
    }
    qDebug().noquote() << QStringLiteral("关闭话筒");
    sdk->closeMic();
}

void YLiveAudioBar::sltOpenOrCloseMicroPhone(int state)
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << QStringLiteral("sltOpenOrCloseMicroPhone fail GetILive null");
        return;
    }
    QSlider *level = slider("horizontalSlider_microPhone");
    if (state != Checked) {
        qInfo().noquote() << QStringLiteral("关闭麦克风");
        sdk->closeMic();
        if (level)
            level->setEnabled(false);
        return;
    }
    qInfo().noquote() << QStringLiteral("启动麦克风");
    const ilive::String mic = firstMic(sdk);
    const int rc = mic.empty() ? int(ilive::ERR_DEVICE) : sdk->openMic(mic);
    if (rc != ilive::NO_ERR) {
        // The box must not say "on" over a closed microphone; the slider stays as it was.
        qWarning().noquote() << QStringLiteral("openMic fail") << rc;
        if (QCheckBox *box = checkBox("checkBox_microPhone")) {
            const QSignalBlocker block(box);
            box->setChecked(false);
        }
        return;
    }
    sdk->setMicVolume(StartLevel);
    if (level) {
        level->setValue(StartLevel);
        level->setEnabled(true);
    }
}

void YLiveAudioBar::sltMicroPhoneVoiceValue(int value)
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << QStringLiteral("sltMicroPhoneVoiceValue fail GetILive null");
        return;
    }
    qDebug().noquote() << QStringLiteral("设置麦克风音量") << value;
    sdk->setMicVolume(uint32_t(qBound(0, value, 100)));
}

// ---------------------------------------------------------------- system sound capture

void YLiveAudioBar::sltOpenOrCloseSystemSound(int state)
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << QStringLiteral("sltOpenOrCloseSystemSound GetILive null");
        return;
    }
    QCheckBox *box = checkBox("checkBox_soundCatch");
    QSlider *level = slider("horizontalSlider_soundCatch");
    if (state == Checked) {
        qInfo().noquote() << QStringLiteral("启动系统声音采集");
        if (level)
            level->setValue(StartLevel);
        const int rc = sdk->openSystemVoiceInput(ilive::String());
        if (rc == ilive::NO_ERR) {
            sdk->setSystemVoiceInputVolume(StartLevel);
            if (box)
                box->setText(tr("声音采集-开"));
            if (level)
                level->setEnabled(true);
            return;
        }
        // No capture: the box goes back to "off" rather than claim it runs.
        qWarning().noquote() << QStringLiteral("openSystemVoiceInput fail") << rc;
        if (box) {
            const QSignalBlocker block(box);
            box->setChecked(false);
        }
    } else {
        qInfo().noquote() << QStringLiteral("关闭系统声音采集");
        sdk->closeSystemVoiceInput();
    }
    if (box)
        box->setText(tr("声音采集-关"));
    if (level) {
        level->setEnabled(false);
        level->setValue(StartLevel);
    }
}

void YLiveAudioBar::sltSystemVoiceCatchValue(int value)
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << QStringLiteral("sltSystemVoiceCatchValue fail GetILive null");
        return;
    }
    sdk->setSystemVoiceInputVolume(uint32_t(qBound(0, value, 100)));
}
