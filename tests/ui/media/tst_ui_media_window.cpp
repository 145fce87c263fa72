// The whole window's video end to end: the anchor chooses the test camera, sees
// its own preview in the main render, goes live in the own room, and a second
// SDK client in that room receives the anchor's camera.
#include "YDialogs.h"
#include "YLiveDevices.h"
#include "YLiveMgr.h"
#include "YLivePanel.h"
#include "YLoginOutMgr.h"
#include "YOpenLiveOptions.h"
#include "YOverLiveTotalInfo.h"
#include "YTestPattern.h"
#include "YVideoFrame.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YProgramSession.h"
#include "support/YHttpDrain.h"
#include "support/YLivePeer.h"
#include "VideoRender.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>
#include <mutex>

namespace {

// The user id the main render must be bound to in preview, and the identifier a viewer's camera
// frames must carry to be counted.
const QString OwnId = QStringLiteral("10010001");

bool near(QRgb px, const YTestPattern::Bar &bar)
{
    // Sums the absolute red, green and blue differences and accepts under 60, so a pixel of (250,
    // 250, 250) against a bar of (255, 255, 255) differs by 15 and passes.
    return std::abs(qRed(px) - bar.r) + std::abs(qGreen(px) - bar.g) + std::abs(qBlue(px) - bar.b) < 60;
}

// The middle of bars 0, 5 and 6 in a picture that shows the whole pattern,
// fitted into the image.
bool showsTestPattern(const QImage &image)
{
    if (image.isNull())
        return false;
    // Fits the pattern's size into the image keeping its aspect ratio, then centres it. If the
    // pattern were 640×480 and the image 1280×600, it scales to 800×600 and the box starts at x =
    // 240.
    QSize picture(YTestPattern::kDefaultWidth, YTestPattern::kDefaultHeight);
    picture.scale(image.size(), Qt::KeepAspectRatio);
    const QRect box(QPoint((image.width() - picture.width()) / 2, (image.height() - picture.height()) / 2),
                    picture);
    for (int bar : {0, 5, 6}) {
        // (2·bar+1)/16 is the middle of the bar-th eighth of the box's width (bar 5 gives 11/16),
        // taken a third of the way down.
        const QRgb px = image.pixel(box.left() + box.width() * (2 * bar + 1) / 16, box.top() + box.height() / 3);
        if (!near(px, YTestPattern::kBars.at(size_t(bar))))
            return false;
    }
    return true;
}

// What a second client's remote-video callback saw of one user's camera.
struct SeenFrames
{
    QByteArray user;
    std::mutex mutex;
    int count = 0;
    QImage last;

    // Drops frames that are not camera I420 frames from the watched user. The count and last
    // picture are written under the mutex because frames() and picture() read them from the test
    // thread.
    static void onFrame(const ilive::LiveVideoFrame *frame, void *data)
    {
        auto *self = static_cast<SeenFrames *>(data);
        if (frame->srcType != ilive::VIDEO_SRC_CAMERA
            || QByteArray(frame->identifier.c_str(), int(frame->identifier.size())) != self->user
            || frame->desc.colorFormat != ilive::COLOR_FORMAT_I420)
            return;
        auto picture = YVideoFrame::create(int(frame->desc.width), int(frame->desc.height));
        // A size that differs from the I420 buffer allocated for those dimensions is skipped
        // rather than copied, so the copy never runs past either buffer.
        if (picture->data.size() != frame->dataSize)
            return;
        std::copy(frame->data, frame->data + frame->dataSize, picture->data.begin());
        const QImage image = yFrameToImage(*picture);
        // The lock is taken only after the conversion, so the test thread waits just for the two
        // assignments.
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->count;
        self->last = image;
    }
    int frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    QImage picture()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
};

} // namespace

class TestMediaWindow final : public QObject
{
    Q_OBJECT

private slots:
    // Starts the simulated servers first, because the relay URL and the SDK's redirection need
    // their ports. The URL is kept for the viewer peer, and the anchor must log in with status 1
    // before any panel is built.
    void initTestCase()
    {
        QVERIFY(m_fixture.start());
        m_relay = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_fixture.sim().ports().live));
        QVERIFY(m_fixture.pointLiveSdkAtRelay());
        YLiveMgr::initLiveSdk();
        setDialogHandler(&m_dialogs);
        QCOMPARE(settle(YLoginOutMgr::instance()->login("anchor01", "anchor123")).status, 1);
        drain();
    }

    // Closes the camera and leaves the room only if the engine is still in one, then drains
    // pending requests before the session ends.
    void cleanupTestCase()
    {
        YLiveMgr *engine = YLiveMgr::instance();
        engine->closeCamera();
        if (engine->m_inRoom)
            settle(engine->leaveRoom());
        drain();
        endProgramSession();
    }

    void anchorPreviewsGoesLiveAndIsSeen()
    {
        YLiveMgr *engine = YLiveMgr::instance();
        auto panel = std::make_unique<YLivePanel>();
        // Keeps close from deleting the panel, so the unique_ptr stays its only owner.
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        drain();
        auto *mainRender = panel->findChild<VideoRender *>("widget_camera");
        QVERIFY(mainRender);

        // The options panel: own preview bound, the test camera listed, going
        // live only once a camera is chosen.
        QTest::mouseClick(panel->findChild<QPushButton *>("pushButton_openLiveOption"), Qt::LeftButton);
        auto *options = panel->findChild<YOpenLiveOptions *>();
        QTRY_VERIFY_WITH_TIMEOUT(options->isVisible(), 5000);
        QCOMPARE(mainRender->boundUserId(), OwnId);
        auto *camera = panel->findChild<QComboBox *>("comboBox_camera");
        auto *openLive = panel->findChild<QPushButton *>("pushButton_openLive");
        // Two entries are expected, with the test camera at index 1, and going live stays disabled
        // until it is chosen.
        QCOMPARE(camera->count(), 2);
        QVERIFY(!openLive->isEnabled());
        camera->setCurrentIndex(1);
        QVERIFY(openLive->isEnabled());
        // Polled, because the engine's camera id follows the combo box selection only after the
        // change is handled.
        QTRY_COMPARE(engine->m_cameraId, QString::fromLatin1(YLiveDevices::testCameraId()));
        QTRY_VERIFY_WITH_TIMEOUT(showsTestPattern(mainRender->grab().toImage()), 5000);
        // Screenshots are saved only when YANTO_SCREENSHOT_DIR is set.
        const QString shots = qEnvironmentVariable("YANTO_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(panel->grab().save(shots + "/avarea_anchor_preview.png"));

        // Live in the own room.
        panel->findChild<QRadioButton *>("radioButton_independMode")->setChecked(true);
        openLive->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel->findChild<QPushButton *>("pushButton_closeLive")->isVisible(), 10000);
        drain();
        // An own-room state of 1 means the anchor is live in the own room.
        QCOMPARE(engine->m_ownRoomState, 1);

        // A second client in the room receives the anchor's camera.
        SeenFrames seen;
        seen.user = OwnId.toUtf8();
        const QString room = YLiveMgr::roomTag(OwnId);
        YLivePeer viewer(quint16(m_fixture.sim().ports().business), m_relay);
        // The callback is registered before sign-in so that the first frames of the room are
        // counted.
        viewer.sdk()->setVideoCallback2(&SeenFrames::onFrame, &seen);
        QVERIFY(viewer.signIn("viewer01", "viewer123"));
        QVERIFY(viewer.enterRoom(room, YLiveMgr::sdkRoomId(room)));
        // Ten frames must arrive before the picture is checked, and then the pattern must show in
        // the latest one.
        QTRY_VERIFY_WITH_TIMEOUT(seen.frames() >= 10, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(showsTestPattern(seen.picture()), 5000);
        if (!shots.isEmpty())
            QVERIFY(panel->grab().save(shots + "/avarea_anchor_live.png"));

        // Leaving: both renders let go.
        QTest::mouseClick(panel->findChild<QPushButton *>("pushButton_closeLive"), Qt::LeftButton);
        auto *summary = panel->findChild<YOverLiveTotalInfo *>();
        QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible(), 10000);
        // After leaving, the main render must hold no user.
        QVERIFY(mainRender->isFree());
        // Clears the callback so the SDK keeps no pointer to the local SeenFrames once this method
        // returns.
        viewer.sdk()->setVideoCallback2(nullptr, nullptr);
        drain();
    }

private:
    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
    QTemporaryDir m_dir;
    // The live relay's WebSocket address, shared by the anchor's SDK and the viewer peer.
    QUrl m_relay;
};

QTEST_MAIN(TestMediaWindow)
#include "tst_ui_media_window.moc"
