/*
 * Drives the bottom bar's sound controls: the slider sets the system output volume, while the
 * microphone and capture boxes open devices through the live SDK, and their sliders set those
 * devices' levels. The constructor sets start values under signal blockers and connects only
 * afterwards, so setting up never reaches a device. Each slot fetches the SDK itself and returns
 * with a warning when there is none. A level slider is enabled only while its device is open; when
 * an open fails, its box is unchecked under a blocker, so its slot does not run again.
 */
#include "YLiveAudioBar.h"

#include "YSystemVolume.h"
#include "iLive.h"

#include <QCheckBox>
#include <QDebug>
#include <QSignalBlocker>
#include <QSlider>

namespace {

// The int that QCheckBox::stateChanged passes for a checked box, which is Qt::Checked.
constexpr int Checked = 2;
// Used for both level sliders, and for the SDK volume when a device opens.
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
    // The pair's first element is what openMic takes.
    return mics[0].first;
}

} // namespace

YLiveAudioBar::YLiveAudioBar(const Widgets &widgets, QObject *parent)
    : QObject(parent)
    , m_ui(widgets)
{
    // Start values only: nothing here may reach the devices.
    {
        const QSignalBlocker block(m_ui.sound);
        m_ui.sound->setRange(0, 100);
        // An unreadable volume starts the slider at 0; the blocker keeps that value from being
        // written back.
        m_ui.sound->setValue(systemVolume());
    }
    for (QSlider *level : {m_ui.microPhoneLevel, m_ui.soundCatchLevel}) {
        const QSignalBlocker block(level);
        level->setRange(0, 100);
        level->setValue(StartLevel);
        level->setEnabled(false);
    }
    for (QCheckBox *box : {m_ui.microPhone, m_ui.soundCatch}) {
        const QSignalBlocker block(box);
        // Blocked, so no closeMic or closeSystemVoiceInput runs at start.
        box->setChecked(false);
    }
    connect(m_ui.sound, &QSlider::valueChanged, this, &YLiveAudioBar::sltSystemVoiceValue);
    connect(m_ui.microPhone, &QCheckBox::stateChanged, this, &YLiveAudioBar::sltOpenOrCloseMicroPhone);
    connect(m_ui.microPhoneLevel, &QSlider::valueChanged, this, &YLiveAudioBar::sltMicroPhoneVoiceValue);
    connect(m_ui.soundCatch, &QCheckBox::stateChanged, this, &YLiveAudioBar::sltOpenOrCloseSystemSound);
    connect(m_ui.soundCatchLevel, &QSlider::valueChanged, this, &YLiveAudioBar::sltSystemVoiceCatchValue);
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
    // For example, a reading of 130 is shown as 100.
    return qBound(0, level, 100);
}

bool YLiveAudioBar::setSystemVolume(double level, int mode)
{
    // Any other mode is refused before anything is written.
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
    // The slider's 0..100 maps to the scalar range 0..1; for example, 75 becomes 0.75.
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
    QSlider *level = m_ui.microPhoneLevel;
    // Every state other than checked, including partly checked, closes the microphone.
    if (state != Checked) {
        qInfo().noquote() << QStringLiteral("关闭麦克风");
        sdk->closeMic();
        level->setEnabled(false);
        return;
    }
    qInfo().noquote() << QStringLiteral("启动麦克风");
    const ilive::String mic = firstMic(sdk);
    // With no microphone found, the device error takes the same failure path as a refused open.
    const int rc = mic.empty() ? int(ilive::ERR_DEVICE) : sdk->openMic(mic);
    if (rc != ilive::NO_ERR) {
        // The box must not say "on" over a closed microphone; the slider stays as it was.
        qWarning().noquote() << QStringLiteral("openMic fail") << rc;
        const QSignalBlocker block(m_ui.microPhone);
        m_ui.microPhone->setChecked(false);
        return;
    }
    sdk->setMicVolume(StartLevel);
    // Not blocked: if the value changes, valueChanged runs sltMicroPhoneVoiceValue with the same
    // level.
    level->setValue(StartLevel);
    level->setEnabled(true);
}

void YLiveAudioBar::sltMicroPhoneVoiceValue(int value)
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << QStringLiteral("sltMicroPhoneVoiceValue fail GetILive null");
        return;
    }
    qDebug().noquote() << QStringLiteral("设置麦克风音量") << value;
    // Clamped before the unsigned cast, so a negative value cannot wrap around.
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
    QCheckBox *box = m_ui.soundCatch;
    QSlider *level = m_ui.soundCatchLevel;
    if (state == Checked) {
        qInfo().noquote() << QStringLiteral("启动系统声音采集");
        // Not blocked: if the value changes, sltSystemVoiceCatchValue sets the capture volume even
        // before the capture opens.
        level->setValue(StartLevel);
        const int rc = sdk->openSystemVoiceInput(ilive::String());
        if (rc == ilive::NO_ERR) {
            sdk->setSystemVoiceInputVolume(StartLevel);
            box->setText(tr("声音采集-开"));
            level->setEnabled(true);
            return;
        }
        // No capture: the box goes back to "off" rather than claim it runs.
        qWarning().noquote() << QStringLiteral("openSystemVoiceInput fail") << rc;
        const QSignalBlocker block(box);
        box->setChecked(false);
    } else {
        qInfo().noquote() << QStringLiteral("关闭系统声音采集");
        sdk->closeSystemVoiceInput();
    }
    // Both a failed open and a close end here: the label reads "off", the slider is disabled and
    // reset, ready for the next open.
    box->setText(tr("声音采集-关"));
    level->setEnabled(false);
    level->setValue(StartLevel);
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
