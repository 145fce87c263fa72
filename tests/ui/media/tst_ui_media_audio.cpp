// The bottom bar's sound controls on the SDK with its test microphone and a
// private sound server: the output volume slider, the microphone and the
// capture of the system's sound.
#include "YLiveMgr.h"
#include "YMediaHost.h"
#include "YPrivatePulse.h"
#include "YTestLogCapture.h"
#include "iLive.h"

#include <QtTest>

namespace {

// Every pactl call here targets this sink of the private sound server.
const QString Sink = QLatin1String(YPrivatePulse::kSinkName);

} // namespace

class TestMediaAudio final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        // The error text from a failed start becomes the failure message.
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
        // Before the SDK exists: its capture connects to this server too.
        m_pulse.exportToEnvironment();
        YLiveMgr::initLiveSdk();
        QVERIFY(GetILive());
    }
    void cleanupTestCase()
    {
        // The SDK and the manager go first, and the sound server they were using is stopped last.
        YLiveMgr::releaseLiveSdk();
        YLiveMgr::destroyInstance();
        m_pulse.stop();
    }

    void volumeSliderFollowsTheSystem()
    {
        setSink("37%", true);
        YMediaHost host;
        host.buildAreas();
        QCOMPARE(host.sound->minimum(), 0);
        QCOMPARE(host.sound->maximum(), 100);
        // Reading the level at start changes nothing on the device.
        QCOMPARE(host.sound->value(), 37);
        // The sink was muted in setSink, and it is still muted, so reading the level did not
        // unmute it.
        QVERIFY(pactl("get-sink-mute").contains("yes"));

        host.sound->setValue(64);
        // Moving the slider unmutes the sink as well as setting its volume.
        QVERIFY(pactl("get-sink-mute").contains("no"));
        QCOMPARE(YLiveAudioBar::systemVolume(), 64);
        host.sound->setValue(0);
        QCOMPARE(YLiveAudioBar::systemVolume(), 0);
    }

    void setSystemVolumeModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("set");
        QTest::addColumn<int>("expected");
        // Mode 0 takes a scalar (0.25 gives 25%). Mode 1 treats 0.0 as 0 dB, which is full volume.
        // Modes 2 and -1 are refused, leaving the level at 40 and the sink muted.
        QTest::newRow("scalar") << 0 << 0.25 << true << 25;
        QTest::newRow("0 dB is full") << 1 << 0.0 << true << 100;
        QTest::newRow("unknown mode") << 2 << 0.9 << false << 40;
        QTest::newRow("negative mode") << -1 << 0.9 << false << 40;
    }
    void setSystemVolumeModes()
    {
        QFETCH(int, mode);
        QFETCH(double, level);
        QFETCH(bool, set);
        QFETCH(int, expected);
        setSink("40%", true);
        QCOMPARE(YLiveAudioBar::setSystemVolume(level, mode), set);
        QCOMPARE(YLiveAudioBar::systemVolume(), expected);
        // The mute is cleared only when the set succeeded.
        QCOMPARE(pactl("get-sink-mute").contains("yes"), !set);
    }

    void microphoneBoxOpensAndCloses()
    {
        YMediaHost host;
        host.buildAreas();
        QVERIFY(!host.micBox->isChecked());
        QVERIFY(!host.mic->isEnabled());
        YTestLogCapture log;
        // The log capture has to exist before the box is ticked, to catch the open message. An
        // opened microphone enables its slider at 50.
        host.micBox->setChecked(true);
        QVERIFY(YTestLogCapture::contains(QStringLiteral("启动麦克风")));
        QVERIFY(!YTestLogCapture::contains(QStringLiteral("openMic fail")));
        QVERIFY(host.micBox->isChecked());
        QVERIFY(host.mic->isEnabled());
        QCOMPARE(host.mic->value(), 50);

        host.mic->setValue(80);
        // Each slider move is logged with its new value.
        QVERIFY(YTestLogCapture::contains(QStringLiteral("设置麦克风音量 80")));

        host.micBox->setChecked(false);
        QVERIFY(YTestLogCapture::contains(QStringLiteral("关闭麦克风")));
        QVERIFY(!host.mic->isEnabled());
    }

    // The capture is a recording stream on the sound server while the box is on.
    void captureBoxStartsAndStopsRecording()
    {
        YMediaHost host;
        host.buildAreas();
        QVERIFY(recordingStreams().isEmpty());
        host.catchBox->setChecked(true);
        QCOMPARE(host.catchBox->text(), QStringLiteral("声音采集-开"));
        QVERIFY(host.soundCatch->isEnabled());
        QCOMPARE(host.soundCatch->value(), 50);
        // The recording stream appears on the server asynchronously, so this polls for up to 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!recordingStreams().isEmpty(), 5000);

        host.soundCatch->setValue(80);
        host.catchBox->setChecked(false);
        QCOMPARE(host.catchBox->text(), QStringLiteral("声音采集-关"));
        QVERIFY(!host.soundCatch->isEnabled());
        // Turning the capture off resets its slider to 50, even though it was set to 80.
        QCOMPARE(host.soundCatch->value(), 50);
        QTRY_VERIFY_WITH_TIMEOUT(recordingStreams().isEmpty(), 5000);
    }

    // Without a sound server the capture cannot start: the box goes back to off.
    void captureWithoutSoundServerStaysOff()
    {
        YMediaHost host;
        host.buildAreas();
        // The server is stopped only after the host is built. This is the last test slot, and
        // slots run in declaration order, so no later test needs the server.
        m_pulse.stop();
        YTestLogCapture log;
        host.catchBox->setChecked(true);
        QVERIFY(YTestLogCapture::contains(QStringLiteral("openSystemVoiceInput fail")));
        QVERIFY(!host.catchBox->isChecked());
        QCOMPARE(host.catchBox->text(), QStringLiteral("声音采集-关"));
        QVERIFY(!host.soundCatch->isEnabled());
        QCOMPARE(host.soundCatch->value(), 50);
    }

private:
    QString pactl(const char *command)
    {
        // This runs, for example, "get-sink-mute <sink>" and returns pactl's text output.
        return m_pulse.pactl({QLatin1String(command), Sink});
    }
    void setSink(const char *volume, bool muted)
    {
        // The code starts at -1, so a call that never reports an exit code fails the comparison.
        int code = -1;
        m_pulse.pactl({"set-sink-volume", Sink, QLatin1String(volume)}, &code);
        QCOMPARE(code, 0);
        m_pulse.pactl({"set-sink-mute", Sink, muted ? "1" : "0"}, &code);
        QCOMPARE(code, 0);
    }
    // pactl prints one line per recording stream, so empty trimmed output means nothing is
    // recording.
    QString recordingStreams() { return m_pulse.pactl({"list", "short", "source-outputs"}).trimmed(); }

    YPrivatePulse m_pulse;
};

QTEST_MAIN(TestMediaAudio)
#include "tst_ui_media_audio.moc"
