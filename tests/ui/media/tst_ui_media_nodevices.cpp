// The window's media on an SDK that finds no camera and no microphone.
#include "YLiveMgr.h"
#include "YMediaHost.h"
#include "YTestLogCapture.h"
#include "iLive.h"

#include <QtTest>

class TestMediaNoDevices final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        YLiveMgr::initLiveSdk();
        QVERIFY(GetILive());
    }
    void cleanupTestCase()
    {
        YLiveMgr::releaseLiveSdk();
        YLiveMgr::destroyInstance();
    }

    void noCameraKeepsOpeningDisabled()
    {
        YMediaHost host;
        host.buildAreas();
        QVERIFY(host.video->callbacksRegistered());
        host.openLive->setEnabled(true);
        host.video->refreshCameraList();
        QVERIFY(host.video->cameraList().isEmpty());
        QCOMPARE(host.camera->count(), 1);
        QCOMPARE(host.camera->itemText(0), QStringLiteral("未检测到摄像头"));
        QCOMPARE(host.camera->currentIndex(), 0);
        QVERIFY(!host.openLive->isEnabled());
    }

    // No microphone to open: the box does not stay "on" and the slider stays
    // as it was.
    void noMicrophoneLeavesItClosed()
    {
        YMediaHost host;
        host.buildAreas();
        YTestLogCapture log;
        host.micBox->setChecked(true);
        QVERIFY(YTestLogCapture::contains(QStringLiteral("启动麦克风")));
        QVERIFY(YTestLogCapture::contains(QStringLiteral("getMicList fail")));
        QVERIFY(!host.micBox->isChecked());
        QVERIFY(!host.mic->isEnabled());
        QCOMPARE(host.mic->value(), 50);

        host.audio->sltOpenMicroPhone();
        QVERIFY(YTestLogCapture::contains(QStringLiteral("打开话筒")));
    }
};

QTEST_MAIN(TestMediaNoDevices)
#include "tst_ui_media_nodevices.moc"
