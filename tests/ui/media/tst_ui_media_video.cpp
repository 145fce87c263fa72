// The window's video against the simulator's relay with the real SDK: which
// users the two renders show as streams start and stop, frames through the
// registered callbacks, a member's test-pattern camera drawn in the main render,
// and the camera chooser with the test camera.
#include "YGlobalConfig.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YLiveSdk.h"
#include "YLiveDevices.h"
#include "YMediaHost.h"
#include "YTestLogCapture.h"
#include "YTestPattern.h"
#include "YTestWaits.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"
#include "support/YLivePeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <thread>

namespace {

const QString OwnId = QStringLiteral("10010001");

// True once a timer started now with a longer delay has fired: every timer the
// window started before it with the shorter delay has fired by then.
bool timersOfTheDelayFired(int laterMs)
{
    bool fired = false;
    QObject scope;
    QTimer::singleShot(laterMs, &scope, [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; }, 5000);
}
const QColor Red(210, 40, 40);
const QColor Green(40, 200, 40);
const QColor Background(0, 0, 255);

YLiveSdk *sdk()
{
    return static_cast<YLiveSdk *>(GetILive());
}

QColor barColour(int i)
{
    const YTestPattern::Bar &bar = YTestPattern::kBars.at(size_t(i));
    return QColor(bar.r, bar.g, bar.b);
}

// The middle of bars 0 (grey), 5 (red) and 6 (blue) of the test pattern, in
// the picture as the render fits it in (letterboxed in the portrait render).
bool showsTestPattern(QWidget *render)
{
    const QImage image = render->grab().toImage();
    QSize picture(YTestPattern::kDefaultWidth, YTestPattern::kDefaultHeight);
    picture.scale(image.size(), Qt::KeepAspectRatio);
    const QRect box(QPoint((image.width() - picture.width()) / 2, (image.height() - picture.height()) / 2),
                    picture);
    const int y = box.top() + box.height() / 3;
    for (int bar : {0, 5, 6}) {
        const QRgb px = image.pixel(box.left() + box.width() * (2 * bar + 1) / 16, y);
        if (!yNearColour(px, barColour(bar), 60))
            return false;
    }
    return true;
}

} // namespace

class TestMediaVideo final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void streamsAreRoutedToTheRenders_data();
    void streamsAreRoutedToTheRenders();
    void registeredCallbacksFeedTheBoundRenders();
    void cameraChooserWithTheTestCamera();
    void membersCamerasAreDrawnAndPromoted();
    void destroyedAreaLeavesLateFramesHarmless();

private:
    YClientSimFixture m_fixture;
    YantoLoginOut m_session;
    QTemporaryDir m_sdkDir;
    QUrl m_relay;
    std::unique_ptr<YMediaHost> m_host;
};

void TestMediaVideo::initTestCase()
{
    QVERIFY(m_fixture.start());
    m_relay = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_fixture.sim().ports().live));
    // The SDK reads its settings once, at the first GetILive(): the test devices
    // only, none of the machine's.
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();
    QVERIFY(sdk() && sdk()->isInited());

    QCOMPARE(settle(m_session.login("anchor01", "anchor123")).status, 1);
    QCOMPARE(settle(YLiveMgr::instance()->loginLiveSdk()).status, 1);
    drain();
}

void TestMediaVideo::cleanupTestCase()
{
    YLiveMgr *engine = YLiveMgr::instance();
    engine->closeCamera();
    settle(engine->logoutLiveSdk());
    settle(m_session.logout());
    YantoServerBroadCast::instance()->close();
    YLiveMgr::releaseLiveSdk();
    YLiveMgr::destroyInstance();
}

void TestMediaVideo::init()
{
    m_host = std::make_unique<YMediaHost>();
    m_host->buildAreas();
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

void TestMediaVideo::cleanup()
{
    YLiveMgr::instance()->closeCamera();
    m_host.reset();
    drain();
}

// Each row is a run of stream events ("+u" started, "-u" stopped) and what the
// two renders show afterwards.
void TestMediaVideo::streamsAreRoutedToTheRenders_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("mainUser");
    QTest::addColumn<QString>("auxUser");
    QTest::addColumn<QString>("log");

    QTest::newRow("one stream goes to the main render") << QStringList{"+A"} << "A" << "" << "";
    QTest::newRow("second goes to the small render") << QStringList{"+A", "+B"} << "A" << "B" << "";
    QTest::newRow("third replaces the small render's user")
        << QStringList{"+A", "+B", "+C"} << "A" << "C"
        << QStringLiteral("第三个流开启了，释放附属render，将第三个流绑定到附属render");
    QTest::newRow("main stops: the small render's user moves up")
        << QStringList{"+A", "+B", "-A"} << "B" << "" << "";
    QTest::newRow("small render's user stops") << QStringList{"+A", "+B", "-B"} << "A" << "" << "";
    QTest::newRow("replaced user's stop changes nothing")
        << QStringList{"+A", "+B", "+C", "-B"} << "A" << "C" << "";
    QTest::newRow("stop of a stream shown nowhere") << QStringList{"+A", "+B", "-Z"} << "A" << "B" << "";
    QTest::newRow("only stream stops") << QStringList{"+A", "-A"} << "" << "" << "";
    QTest::newRow("freed main render takes the next stream")
        << QStringList{"+A", "-A", "+B", "+C"} << "B" << "C" << "";
    QTest::newRow("a repeated start is not shown twice")
        << QStringList{"+A", "+A", "-A"} << "" << "" << "";
    QTest::newRow("promoted user, then a new second stream")
        << QStringList{"+A", "+B", "+C", "-A", "+D"} << "C" << "D" << "";
    // P: the own preview is bound; R: the room opened and the preview gives way.
    QTest::newRow("own stream started under the preview shows once the room is open")
        << QStringList{"PA", "+A", "R"} << "A" << "" << "";
    QTest::newRow("preview given up before its stream started") << QStringList{"PA", "R"} << "" << "" << "";
    QTest::newRow("own stream starting after the preview gave way")
        << QStringList{"PA", "R", "+A"} << "A" << "" << "";
    QTest::newRow("own stream already stopped when the preview gives way")
        << QStringList{"PA", "+A", "-A", "R"} << "" << "" << "";
    QTest::newRow("a member's stream beside the preview stays where it is")
        << QStringList{"PA", "+B", "+A", "R"} << "A" << "B" << "";
}

void TestMediaVideo::streamsAreRoutedToTheRenders()
{
    QFETCH(QStringList, events);
    QFETCH(QString, mainUser);
    QFETCH(QString, auxUser);
    QFETCH(QString, log);
    YTestLogCapture capture;
    YLiveVideoArea *video = m_host->video;
    for (const QString &event : events) {
        if (event.startsWith('+'))
            video->sltCameraStreamStart(event.mid(1));
        else if (event.startsWith('-'))
            video->sltCameraStreamStop(event.mid(1));
        else if (event.startsWith('P'))
            video->bindPreview(event.mid(1));
        else
            video->releasePreview();
    }
    QCOMPARE(m_host->mainRender->boundUserId(), mainUser);
    QCOMPARE(video->mainIsFree(), mainUser.isEmpty());
    QCOMPARE(m_host->auxRender->boundUserId(), auxUser);
    QCOMPARE(m_host->auxRender->isFree(), auxUser.isEmpty());
    QCOMPARE(m_host->auxRender->isVisible(), !auxUser.isEmpty());
    if (!log.isEmpty())
        QVERIFY(YTestLogCapture::contains(log));

    video->unbindAll();
    QVERIFY(video->mainIsFree());
    QVERIFY(m_host->auxRender->isFree());
    QVERIFY(!m_host->auxRender->isVisible());
}

// Frames enter through whatever the window registered with the SDK, from a
// thread that is not the GUI thread, on both callbacks.
void TestMediaVideo::registeredCallbacksFeedTheBoundRenders()
{
    QVERIFY(m_host->video->callbacksRegistered());
    m_host->video->sltCameraStreamStart("A");
    m_host->video->sltCameraStreamStart("B");
    QTRY_VERIFY(m_host->auxRender->hasView());
    QTRY_VERIFY(sdk()->videoSink(1).cb && sdk()->videoSink(2).cb);

    const YSolidFrame aRed("A", Red), bGreen("B", Green);
    const YSolidFrame stranger("C", Qt::yellow), aScreen("A", Qt::yellow, ilive::VIDEO_SRC_SCREEN);
    std::thread thread([&] {
        for (int which : {1, 2}) {
            const YLiveSdk::VideoSink sink = sdk()->videoSink(which);
            sink.cb(aRed.get(), sink.data);
            sink.cb(bGreen.get(), sink.data);
            // Dropped: a user shown nowhere, and the main user's screen.
            sink.cb(stranger.get(), sink.data);
            sink.cb(aScreen.get(), sink.data);
        }
    });
    thread.join();
    QTRY_VERIFY(yNearColour(yPixelOf(m_host->mainRender, 0.5, 0.5), Red));
    QTRY_VERIFY(yNearColour(yPixelOf(m_host->auxRender, 0.5, 0.5), Green));

    // Unbound: a late frame of the old user draws nothing.
    m_host->video->unbindMain();
    const YLiveSdk::VideoSink sink = sdk()->videoSink(2);
    sink.cb(YSolidFrame("A", Green).get(), sink.data);
    QTRY_VERIFY(yNearColour(yPixelOf(m_host->mainRender, 0.5, 0.5), Background));
}

void TestMediaVideo::cameraChooserWithTheTestCamera()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveVideoArea *video = m_host->video;
    QComboBox *box = m_host->camera;
    m_host->openLive->setEnabled(true);
    video->refreshCameraList();
    QCOMPARE(video->cameraList().size(), 1);
    QCOMPARE(video->cameraList().first().first, QString::fromLatin1(YLiveDevices::testCameraId()));
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("请选择摄像头"));
    QCOMPARE(box->itemText(1), video->cameraList().first().second);
    QCOMPARE(box->currentIndex(), 0);
    QVERIFY(!m_host->openLive->isEnabled());

    // The camera opens only when its timer fires, with the entry chosen then:
    // a change back to the prompt in between leaves it closed.
    QVERIFY(engine->m_cameraId.isEmpty());
    video->setReopenDelayMs(100);
    box->setCurrentIndex(1);
    QVERIFY(m_host->openLive->isEnabled());
    box->setCurrentIndex(0);
    QVERIFY(!m_host->openLive->isEnabled());
    QVERIFY(timersOfTheDelayFired(200));
    QVERIFY(engine->m_cameraId.isEmpty());

    // Chosen for good: open after the delay, and the own preview shows it.
    video->bindPreview(OwnId);
    QElapsedTimer clock;
    clock.start();
    box->setCurrentIndex(1);
    QVERIFY(engine->m_cameraId.isEmpty());
    QTRY_COMPARE(engine->m_cameraId, QString::fromLatin1(YLiveDevices::testCameraId()));
    QVERIFY(clock.elapsed() >= 100);
    QTRY_VERIFY_WITH_TIMEOUT(showsTestPattern(m_host->mainRender), 5000);

    // The prompt again closes the camera at once: the preview stops moving.
    box->setCurrentIndex(0);
    QVERIFY(!m_host->openLive->isEnabled());
    QVERIFY(yStopsChanging([this] { return m_host->mainRender->grab().toImage(); })); // frames already on their way
    const QImage before = m_host->mainRender->grab().toImage();
    QTest::qWait(300);
    QCOMPARE(m_host->mainRender->grab().toImage(), before);

    // Refilling the list while a timer runs: the timer finds the prompt and opens nothing.
    YLiveMgrTestPeer::state(engine).cameraId.clear();
    box->setCurrentIndex(1);
    video->refreshCameraList();
    QVERIFY(!m_host->openLive->isEnabled());
    QVERIFY(timersOfTheDelayFired(200));
    QVERIFY(engine->m_cameraId.isEmpty());
}

// Two members publish their test-pattern cameras in the engine's room: the
// first shows in the main render, the second in the small one; when the first
// stops, the second moves to the main render.
void TestMediaVideo::membersCamerasAreDrawnAndPromoted()
{
    YLiveMgr *engine = YLiveMgr::instance();
    const QString room = QStringLiteral("LP10010001");
    // The area follows the engine's camera streams itself.
    YLiveVideoArea *video = m_host->video;

    const int entered = settle(engine->enterRoom(room).then([](const YantoServerResponse &r) {
                                   if (r.status != 1 && r.status != 52)
                                       throw YantoPromiseError{QString(), r.status};
                               }))
                            .status;
    QCOMPARE(entered, 1);
    QCOMPARE(settle(engine->createSdkRoom(YLiveMgr::sdkRoomId(room), room, "livePcUser", -1)).status, 1);

    const int port = m_fixture.sim().ports().business;
    YLivePeer first(quint16(port), m_relay), second(quint16(port), m_relay);
    int n = 0;
    for (YLivePeer *peer : {&first, &second}) {
        ++n;
        QVERIFY(peer->signIn(QStringLiteral("viewer0%1").arg(n), "viewer123"));
        QVERIFY(peer->enterRoom(room, YLiveMgr::sdkRoomId(room)));
        peer->sdk()->changeRole(ilive::String("LivePcAnchor"), nullptr, nullptr, nullptr);
        QCOMPARE(peer->sdk()->openCamera(ilive::String(YLiveDevices::testCameraId())), 0);
    }

    QTRY_VERIFY_WITH_TIMEOUT(m_fixture.sim().setLivePublishing(first.userId(), true), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->mainRender->boundUserId(), first.userId(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(showsTestPattern(m_host->mainRender), 8000);

    QTRY_VERIFY_WITH_TIMEOUT(m_fixture.sim().setLivePublishing(second.userId(), true), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->auxRender->boundUserId(), second.userId(), 5000);
    QVERIFY(m_host->auxRender->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(showsTestPattern(m_host->auxRender), 8000);
    // For a person to look at: both renders with a member's camera each.
    const QString shots = qEnvironmentVariable("YANTO_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QVERIFY(m_host->container->grab().save(shots + "/avarea_two_cameras.png"));

    QVERIFY(m_fixture.sim().setLivePublishing(first.userId(), false));
    QTRY_COMPARE_WITH_TIMEOUT(m_host->mainRender->boundUserId(), second.userId(), 5000);
    QVERIFY(m_host->auxRender->isFree());
    QVERIFY(!m_host->auxRender->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(showsTestPattern(m_host->mainRender), 8000);

    // The members stop sending before the engine leaves, so its SDK is not
    // still decoding their streams while it asks the relay to quit.
    QVERIFY(m_fixture.sim().setLivePublishing(second.userId(), false));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->mainRender->isFree(), 5000);
    for (YLivePeer *peer : {&first, &second})
        peer->sdk()->closeCamera();
    disconnect(engine, nullptr, video, nullptr);
    QCOMPARE(settle(engine->quitSdkRoom()).status, 1);
    YProtoMsg leave;
    leave.create("RoomCmd.proto", "RoomCmd.leave");
    leave.setString("roomId", room);
    YantoServerComm::instance()->send("RoomCmd.leave", &leave).wait();
}

// The SDK lets go of a callback only some time after it is unregistered: a frame
// that still comes through once the window and its renders are gone is dropped.
void TestMediaVideo::destroyedAreaLeavesLateFramesHarmless()
{
    m_host->video->sltCameraStreamStart("A");
    const YLiveSdk::VideoSink sink = sdk()->videoSink(2);
    QVERIFY(sink.cb);
    m_host.reset();
    sink.cb(YSolidFrame("A", Red).get(), sink.data);
    QTRY_VERIFY(!sdk()->videoSink(2).cb);
    // A new window registers again.
    init();
    QTRY_VERIFY(sdk()->videoSink(2).cb);
}

QTEST_MAIN(TestMediaVideo)
#include "tst_ui_media_video.moc"
