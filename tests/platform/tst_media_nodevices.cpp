/*
 * Runs the device layer on a machine with no cameras and a PulseAudio server address that does not
 * exist. Device lists are checked for emptiness, and a data-driven slot opens each device kind by
 * kind. Every open must fail with a non-empty error and return within a time limit. main sets the
 * server address before the application object exists, which is why it replaces the usual test
 * main macro.
 */
#include "YAudioMixer.h"
#include "YDeviceCapture.h"
#include "YMediaSources.h"
#include "YSystemSoundCapture.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QtTest>

// A machine without cameras and without a sound server: lists are empty and
// every open fails with a reason instead of crashing or hanging.
class TestMediaNoDevices : public QObject
{
    Q_OBJECT

private slots:
    void listsAreEmpty()
    {
        QVERIFY(YMediaDevices::cameras(false).isEmpty());
        QVERIFY(YMediaDevices::microphones(false).isEmpty());
        QVERIFY(YMediaDevices::players().isEmpty());
        // Passing true gives exactly one entry even with no devices present.
        QCOMPARE(YMediaDevices::cameras(true).size(), 1);
        QCOMPARE(YMediaDevices::microphones(true).size(), 1);
    }

    void opensFailWithReasons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::newRow("unknown camera") << "camera" << "/dev/video7";
        QTest::newRow("empty camera id") << "camera" << "";
        QTest::newRow("unknown microphone") << "mic" << "alsa_input.nothing";
        // An empty player id must fail like an unknown one.
        QTest::newRow("default player") << "player" << "";
        QTest::newRow("unknown player") << "player" << "speakers";
        QTest::newRow("system sound") << "system" << "";
    }
    void opensFailWithReasons()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QString error;
        QElapsedTimer clock;
        clock.start();
        if (kind == QLatin1String("camera")) {
            QVERIFY(!YMediaDevices::createCamera(id, {}, &error));
        } else if (kind == QLatin1String("mic")) {
            QVERIFY(!YMediaDevices::createMicrophone(id, &error));
        } else if (kind == QLatin1String("player")) {
            YAudioMixer mixer;
            // mixer is declared first, so it is destroyed after the player that holds a pointer to
            // it.
            YAudioPlayer player(&mixer);
            QVERIFY(!player.open(id, &error));
            QVERIFY(!player.isOpen());
        } else {
            YSystemSoundCapture capture;
            QVERIFY(!capture.start(&error));
            // stop() after a failed start must return without trouble.
            capture.stop();
        }
        QVERIFY(!error.isEmpty());
        // No hang waiting for a server that is not there (generous: sanitizer builds are slow).
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }
};

int main(int argc, char **argv)
{
    // PULSE_SERVER is read by the PulseAudio client library; pointing it at a missing socket makes
    // every connection fail at once, and it must be set before any test runs.
    qputenv("PULSE_SERVER", "unix:/nonexistent/yanto-no-sound-server");
    QCoreApplication app(argc, argv);
    TestMediaNoDevices test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_media_nodevices.moc"
