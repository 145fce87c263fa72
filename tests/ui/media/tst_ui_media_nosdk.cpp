// The window's media without a live SDK (its settings switch it off): every
// path logs its warning, touches nothing it cannot have, and the window's
// controls stay usable.
#include "YMediaHost.h"
#include "YTestLogCapture.h"
#include "iLive.h"

#include <QtTest>

#include <functional>

using Action = std::function<void(YMediaHost &)>;
// The declaration lets std::function values serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Action)

class TestMediaNoSdk final : public QObject
{
    Q_OBJECT

private slots:
    // Every later test depends on GetILive being null, and nothing in this file initialises the
    // SDK.
    void initTestCase() { QVERIFY(!GetILive()); }

    void windowWorksWithoutCallbacks()
    {
        YTestLogCapture log;
        YMediaHost host;
        host.buildAreas();
        // The area logs this warning while it is being built, so the capture has to be created
        // before the host.
        QVERIFY(YTestLogCapture::contains(QStringLiteral("YLivePanel::YLivePanel GetILive null")));
        QVERIFY(!host.video->callbacksRegistered());
        // No sound server either: the volume slider starts at 0 and moving it
        // only warns.
        QVERIFY(YTestLogCapture::contains(QStringLiteral("systemVolume fail")));
        QCOMPARE(host.sound->value(), 0);
        host.sound->setValue(30);
        QVERIFY(YTestLogCapture::contains(QStringLiteral("setSystemVolume fail")));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        // Routing is the window's own bookkeeping and goes on.
        host.video->sltCameraStreamStart("A");
        host.video->sltCameraStreamStart("B");
        QCOMPARE(host.mainRender->boundUserId(), QStringLiteral("A"));
        QCOMPARE(host.auxRender->boundUserId(), QStringLiteral("B"));
        host.video->sltCameraStreamStop("A");
        QCOMPARE(host.mainRender->boundUserId(), QStringLiteral("B"));
        QVERIFY(!host.auxRender->isVisible());
    }

    void cameraListSaysNoCamera()
    {
        YMediaHost host;
        host.buildAreas();
        host.openLive->setEnabled(true);
        YTestLogCapture log;
        host.video->refreshCameraList();
        QVERIFY(YTestLogCapture::contains(QStringLiteral("getCameraList fail GetILive null")));
        QVERIFY(host.video->cameraList().isEmpty());
        QCOMPARE(host.camera->count(), 1);
        QCOMPARE(host.camera->itemText(0), QStringLiteral("未检测到摄像头"));
        QVERIFY(!host.openLive->isEnabled());
        // The engine has no camera to close either.
        host.video->sltSwitchCam(0);
        QVERIFY(YTestLogCapture::contains(QStringLiteral("closeCamera fail GetILive null")));
    }

    void soundSlotsOnlyWarn_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("warning");
        // Each row pairs one action with the warning substring it must log.
        QTest::newRow("microphone box checked")
            << Action([](YMediaHost &h) { h.micBox->setChecked(true); })
            << "sltOpenOrCloseMicroPhone fail GetILive null";
        QTest::newRow("microphone slider")
            << Action([](YMediaHost &h) { h.audio->sltMicroPhoneVoiceValue(70); })
            << "sltMicroPhoneVoiceValue fail GetILive null";
        QTest::newRow("capture box checked")
            << Action([](YMediaHost &h) { h.catchBox->setChecked(true); })
            << "sltOpenOrCloseSystemSound GetILive null";
        QTest::newRow("capture slider")
            << Action([](YMediaHost &h) { h.audio->sltSystemVoiceCatchValue(70); })
            << "sltSystemVoiceCatchValue fail GetILive null";
        QTest::newRow("open microphone") << Action([](YMediaHost &h) { h.audio->sltOpenMicroPhone(); })
                                         << "sltOpenMicroPhone GetILive null";
        QTest::newRow("close microphone") << Action([](YMediaHost &h) { h.audio->sltCloseMicroPhone(); })
                                          << "sltCloseMicroPhone GetILive null";
    }
    void soundSlotsOnlyWarn()
    {
        QFETCH(Action, action);
        QFETCH(QString, warning);
        YMediaHost host;
        host.buildAreas();
        YTestLogCapture log;
        action(host);
        QVERIFY(YTestLogCapture::contains(warning));
        // Nothing else changed: the sliders stay disabled at their start value.
        for (QSlider *slider : {host.mic, host.soundCatch}) {
            QVERIFY(!slider->isEnabled());
            QCOMPARE(slider->value(), 50);
        }
        // The checkbox still shows its object name, so the capture slot did not relabel it to its
        // on or off text.
        QCOMPARE(host.catchBox->text(), QStringLiteral("checkBox_soundCatch"));
    }
};

QTEST_MAIN(TestMediaNoSdk)
#include "tst_ui_media_nosdk.moc"
