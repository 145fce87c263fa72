#include "YAudioMixer.h"
#include "YDeviceCapture.h"
#include "YGoertzel.h"
#include "YMediaSources.h"
#include "YPrivatePulse.h"
#include "YSystemSoundCapture.h"
#include "YTestPattern.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QtTest>

#include <mutex>

namespace {

YPrivatePulse *g_pulse = nullptr;

// Collects frames from a source's thread.
struct Collector
{
    std::mutex mutex;
    YAudioFrame samples;
    int frames = 0;

    YAudioSource::FrameHandler handler()
    {
        return [this](const YAudioFrame &f) {
            std::lock_guard<std::mutex> lock(mutex);
            samples.insert(samples.end(), f.begin(), f.end());
            ++frames;
        };
    }
    YAudioFrame tail(size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        n = std::min(n, samples.size());
        return YAudioFrame(samples.end() - std::ptrdiff_t(n), samples.end());
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
};

// Keeps the mixer fed with a tone, as the network side would.
class ToneFeeder
{
public:
    explicit ToneFeeder(YAudioMixer *mixer)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, mixer] {
            while (mixer->queuedSamples(QStringLiteral("peer")) < size_t(YAudioFormat::kFrameSamples * 6))
                mixer->push(QStringLiteral("peer"), m_tone.next());
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
    YToneGenerator m_tone{440.0, 0.3};
};

} // namespace

// Capture and playback through a private sound server with a null sink:
// what the player plays into the sink comes back from the sink's monitor.
class TestMediaAudio : public QObject
{
    Q_OBJECT

private slots:
    void devicesAreListed()
    {
        const auto mics = YMediaDevices::microphones(false);
        const auto players = YMediaDevices::players();
        QVERIFY(!players.isEmpty());
        QVERIFY(!mics.isEmpty());
        // The test devices only when asked for.
        QVERIFY(std::none_of(mics.begin(), mics.end(),
                             [](const YDeviceEntry &e) { return e.id == YMediaDevices::kTestToneMicrophoneId; }));
        QCOMPARE(YMediaDevices::microphones(true).size(), mics.size() + 1);
        QCOMPARE(YMediaDevices::microphones(true).last().id, YMediaDevices::kTestToneMicrophoneId);
        QCOMPARE(YMediaDevices::cameras(true).last().id, YMediaDevices::kTestPatternCameraId);
    }

    void playbackReachesSystemSoundCapture()
    {
        YAudioMixer mixer;
        ToneFeeder feeder(&mixer);
        YAudioPlayer player(&mixer);
        QString error;
        QVERIFY2(player.open(QString(), &error), qPrintable(error));

        Collector captured;
        YSystemSoundCapture capture;
        capture.setFrameHandler(captured.handler());
        QVERIFY2(capture.start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(captured.count() > 40, 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(toneIn(captured.tail(9600)) > 0.7, qPrintable(describe(captured.tail(9600))), 5000);
        capture.stop();
        const int after = captured.count();
        // Nothing after stop, by the time the server has dropped the recording stream.
        QTRY_COMPARE_WITH_TIMEOUT(g_pulse->pactl({"list", "short", "source-outputs"}).trimmed(), QString(), 5000);
        QCOMPARE(captured.count(), after);
        player.close();
    }

    void deviceMicrophoneRecordsTheMonitor()
    {
        YAudioMixer mixer;
        ToneFeeder feeder(&mixer);
        YAudioPlayer player(&mixer);
        QString error;
        QVERIFY2(player.open(QString(), &error), qPrintable(error));
        QString monitor;
        for (const auto &mic : YMediaDevices::microphones(false))
            if (mic.id.contains(QLatin1String("monitor")))
                monitor = mic.id;
        QVERIFY(!monitor.isEmpty());
        auto mic = YMediaDevices::createMicrophone(monitor, &error);
        QVERIFY2(mic, qPrintable(error));
        Collector captured;
        mic->setFrameHandler(captured.handler());
        QVERIFY2(mic->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(toneIn(captured.tail(9600)) > 0.7, 5000);
        mic->stop();
    }

    // As many frames as the time taken allows at the rate, less at most a tenth
    // of a second's worth for the timer's start.
    static bool keepsRate(int frames, int perSecond, qint64 elapsedMs)
    {
        const qint64 most = elapsedMs * perSecond / 1000 + 1;
        return frames <= most && frames >= perSecond - perSecond / 10;
    }

    void testToneKeepsItsRate()
    {
        QString error;
        auto mic = YMediaDevices::createMicrophone(YMediaDevices::kTestToneMicrophoneId, &error);
        QVERIFY(mic);
        Collector captured;
        mic->setFrameHandler(captured.handler());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(mic->start(&error));
        QTest::qWait(1000);
        mic->stop();
        // 50 frames a second, give or take timer start-up; the wait itself may
        // run long on a busy machine.
        QVERIFY2(keepsRate(captured.count(), 50, clock.elapsed()), qPrintable(QString::number(captured.count())));
        QVERIFY(toneIn(captured.tail(9600)) > 0.95);
    }

    void testPatternKeepsItsRate()
    {
        QString error;
        YMediaDevices::CameraOptions options;
        options.label = QStringLiteral("10086");
        auto camera = YMediaDevices::createCamera(YMediaDevices::kTestPatternCameraId, options, &error);
        QVERIFY(camera);
        int frames = 0;
        YVideoFramePtr last;
        camera->setFrameHandler([&](const YVideoFramePtr &f) {
            ++frames;
            last = f;
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(camera->start(&error));
        QTest::qWait(1000);
        camera->stop();
        QVERIFY2(keepsRate(frames, 30, clock.elapsed()), qPrintable(QString::number(frames)));
        QCOMPARE(last->width, 640);
        QCOMPARE(last->height, 360);
        QVERIFY(last->captureTimeUs > 0);

        options.width = 641; // VP8 needs even sizes
        camera = YMediaDevices::createCamera(YMediaDevices::kTestPatternCameraId, options, &error);
        QVERIFY(!camera->start(&error));
        QVERIFY(!error.isEmpty());
    }

private:
    static QString describe(const YAudioFrame &s)
    {
        return QStringLiteral("rms %1 share %2").arg(yRms(s.data(), s.size())).arg(toneIn(s));
    }
    static double toneIn(const YAudioFrame &samples)
    {
        return samples.size() < 4800 ? 0.0 : yToneShare(samples.data(), samples.size(), 440.0, YAudioFormat::kSampleRate);
    }
};

// The sound server must exist before Qt Multimedia's sound plugin connects,
// which it does once per process.
int main(int argc, char **argv)
{
    YPrivatePulse pulse;
    QString error;
    if (!pulse.start(&error)) {
        fprintf(stderr, "private sound server: %s\n", qPrintable(error));
        return 1;
    }
    pulse.exportToEnvironment();
    g_pulse = &pulse;
    QCoreApplication app(argc, argv);
    TestMediaAudio test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_media_audio.moc"
