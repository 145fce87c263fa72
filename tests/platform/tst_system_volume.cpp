/*
 * Checks reading and writing the system output volume through YSystemVolume against a private
 * PulseAudio daemon that YPrivatePulse starts in initTestCase and stops in cleanupTestCase.
 * exportToEnvironment runs before any test, so the volume calls made by the tests find that
 * daemon. pactl calls through m_pulse mute the sink or set its level from outside, to check what
 * YSystemVolume does with a state it did not make. Levels read back are whole percentages from 0
 * to 100.
 */
#include "YPrivatePulse.h"
#include "YSystemVolume.h"

#include <QtTest/QtTest>

// The system output volume against a real PulseAudio daemon of the test's own.
class TestSystemVolume : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        YSystemVolume::setTimeoutMs(3000);
        QString error;
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
        m_pulse.exportToEnvironment();
    }
    void cleanupTestCase() { m_pulse.stop(); }

    // Mode is stored as an int and cast back to YSystemVolume::Mode in roundTrip. Scalar levels
    // map 0..1 onto 0..100, so 0.37 reads back as 37; values above 1 or below 0 clamp, and NaN
    // counts as silence. In decibels 0 dB is already full, and gain above it stays at 100.
    void roundTrip_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        QTest::newRow("scalar 0.37") << 0.37 << int(YSystemVolume::Mode::Scalar) << 37;
        QTest::newRow("scalar 0") << 0.0 << int(YSystemVolume::Mode::Scalar) << 0;
        QTest::newRow("scalar 1") << 1.0 << int(YSystemVolume::Mode::Scalar) << 100;
        QTest::newRow("scalar above 1 clamps") << 1.7 << int(YSystemVolume::Mode::Scalar) << 100;
        QTest::newRow("scalar below 0 clamps") << -0.3 << int(YSystemVolume::Mode::Scalar) << 0;
        QTest::newRow("scalar NaN is silence") << std::nan("") << int(YSystemVolume::Mode::Scalar) << 0;
        QTest::newRow("0 dB is full") << 0.0 << int(YSystemVolume::Mode::Decibel) << 100;
        QTest::newRow("+10 dB stays full") << 10.0 << int(YSystemVolume::Mode::Decibel) << 100;
    }
    void roundTrip()
    {
        QFETCH(double, level);
        QFETCH(int, mode);
        QFETCH(int, expected);
        QString error;
        // Writes, then reads the level back; both calls fill error on failure, and that text
        // becomes the failure message.
        QVERIFY2(YSystemVolume::write(level, YSystemVolume::Mode(mode), &error), qPrintable(error));
        bool ok = false;
        QCOMPARE(YSystemVolume::read(&ok, &error), expected);
        QVERIFY2(ok, qPrintable(error));
    }

    void decibelsBelowZeroAreQuieter()
    {
        // Only the range is checked: -20 dB must stay audible yet below full, without fixing its
        // exact percentage.
        QVERIFY(YSystemVolume::write(-20.0, YSystemVolume::Mode::Decibel));
        const int level = YSystemVolume::read();
        QVERIFY2(level > 0 && level < 100, qPrintable(QString::number(level)));
    }

    void unknownModeSetsNothing()
    {
        QVERIFY(YSystemVolume::write(0.5, YSystemVolume::Mode::Scalar));
        QString error;
        // Mode(7) is no enumerator of the mode, so the write must fail with a message and leave
        // the 50 set just before untouched.
        QVERIFY(!YSystemVolume::write(0.2, YSystemVolume::Mode(7), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(YSystemVolume::read(), 50);
    }

    void settingUnmutesFirst()
    {
        int code = -1;
        // The sink is muted from outside and confirmed muted first, so the later "no" shows that
        // write itself lifted the mute.
        m_pulse.pactl({QStringLiteral("set-sink-mute"), QLatin1String(YPrivatePulse::kSinkName), QStringLiteral("1")}, &code);
        QCOMPARE(code, 0);
        QVERIFY(m_pulse.pactl({QStringLiteral("get-sink-mute"), QLatin1String(YPrivatePulse::kSinkName)}).contains(QLatin1String("yes")));
        QVERIFY(YSystemVolume::write(0.6, YSystemVolume::Mode::Scalar));
        QVERIFY(m_pulse.pactl({QStringLiteral("get-sink-mute"), QLatin1String(YPrivatePulse::kSinkName)}).contains(QLatin1String("no")));
        QCOMPARE(YSystemVolume::read(), 60);
    }

    void levelSetElsewhereIsRead()
    {
        // Another mixer may push the level past 100 % or set it per channel.
        int code = -1;
        // 150% set by another mixer reads back clamped to 100; with the channels at 20% and 40%
        // the read gives 30, their mean.
        m_pulse.pactl({QStringLiteral("set-sink-volume"), QLatin1String(YPrivatePulse::kSinkName), QStringLiteral("150%")}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(YSystemVolume::read(), 100);
        m_pulse.pactl({QStringLiteral("set-sink-volume"), QLatin1String(YPrivatePulse::kSinkName), QStringLiteral("20%"),
                       QStringLiteral("40%")},
                      &code);
        QCOMPARE(code, 0);
        QCOMPARE(YSystemVolume::read(), 30);
    }

    void noServerFailsClearly()
    {
        const QByteArray saved = qgetenv("PULSE_SERVER");
        // An address that cannot be connected to makes both calls fail: read still returns a level
        // within 0..100 with ok false, write returns false, and both fill error. The saved value
        // is put back at the end so later tests reach the private daemon again.
        qputenv("PULSE_SERVER", "unix:/nonexistent/yanto-no-sound-server");
        bool ok = true;
        QString error;
        const int level = YSystemVolume::read(&ok, &error);
        QVERIFY(!ok);
        QVERIFY(level >= 0 && level <= 100);
        QVERIFY(!error.isEmpty());
        error.clear();
        QVERIFY(!YSystemVolume::write(0.5, YSystemVolume::Mode::Scalar, &error));
        QVERIFY(!error.isEmpty());
        qputenv("PULSE_SERVER", saved);
    }

private:
    // Owns the private daemon for the whole run; pactl through it acts on the sink named
    // YPrivatePulse::kSinkName.
    YPrivatePulse m_pulse;
};

QTEST_GUILESS_MAIN(TestSystemVolume)
#include "tst_system_volume.moc"
