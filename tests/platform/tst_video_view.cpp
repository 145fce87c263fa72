/*
 * Tests YVideoViewRenderer and the SDK root view against a real widget with a blue background.
 * Each test attaches a renderer to the widget's native window, binds a user and source with
 * setView, and pushes solid-colour frames. It then samples pixels of the widget's grab. init makes
 * a fresh 400x300 host before every test and cleanup destroys it, so no test sees another test's
 * window. Colours are compared with a small tolerance rather than exactly.
 */
#include "YDrawingRootView.h"
#include "YTestPattern.h"
#include "YVideoViewRenderer.h"

#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

#include <atomic>
#include <thread>

namespace {

// Paints a QImage in one colour and hands it to yFrameFromImage. The tests use 64x36, a 16:9
// picture, so its placement inside the 4:3 host shows in the probed pixels.
std::shared_ptr<YVideoFrame> solid(int w, int h, int r, int g, int b)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(r, g, b));
    return yFrameFromImage(image);
}

// Sums the absolute channel differences and accepts a total under 30. For example, (205, 25, 32)
// against (200, 30, 30) gives 5+5+2 = 12 and passes, while black against the same colour gives 260
// and fails.
bool near(QRgb px, int r, int g, int b)
{
    return std::abs(qRed(px) - r) + std::abs(qGreen(px) - g) + std::abs(qBlue(px) - b) < 30;
}

} // namespace

class TestVideoView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(400, 300);
        // Blue differs from the red and green frames and from black bars, so the host's own colour
        // can be told apart when unbinding clears the picture.
        m_host->setStyleSheet(QStringLiteral("background: rgb(0, 0, 255)"));
        m_host->show();
        // Waits until the window is on screen, so winId names a native window that attach can use
        // and grab returns painted content.
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }
    void cleanup() { m_host.reset(); }

    // Binds user "1001" with source 1 and an empty rect, then renders from a separate thread. Only
    // a frame that matches both the identifier and the source is accepted.
    void drawsBoundUsersFramesFromAnyThread()
    {
        YVideoViewRenderer view;
        QVERIFY(view.attach(m_host->winId()));
        view.setView(QStringLiteral("1001"), 1, QRect());
        std::thread sender([&view] {
            QVERIFY(view.render(QStringLiteral("1001"), 1, solid(64, 36, 200, 30, 30)));
            // Another user's frame and a screen frame of the bound user are not drawn.
            QVERIFY(!view.render(QStringLiteral("2002"), 1, solid(64, 36, 30, 200, 30)));
            QVERIFY(!view.render(QStringLiteral("1001"), 2, solid(64, 36, 30, 200, 30)));
        });
        sender.join();
        // Polls, since the picture may reach the window only after render has returned. The centre
        // (200,150) lies inside the picture in every mode.
        QTRY_VERIFY(near(m_host->grab().toImage().pixel(200, 150), 200, 30, 30));
        // 16:9 into 4:3 keeps the aspect: black bars above and below.
        QVERIFY(near(m_host->grab().toImage().pixel(200, 5), 0, 0, 0));
    }

    // Fit scales 64x36 to 400x225 and centres it, leaving about 37 black rows above, so (200,5) is
    // black. Fill scales to cover, about 533x300 with the sides cut off, so the same point is red.
    // Stretch scales to exactly 400x300, so even the corner (2,2) is red.
    void renderModesPlaceThePicture_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("fit letterboxes") << int(YVideoViewRenderer::Fit) << QPoint(200, 5) << QColor(0, 0, 0);
        QTest::newRow("fill crops") << int(YVideoViewRenderer::Fill) << QPoint(200, 5) << QColor(200, 30, 30);
        QTest::newRow("stretch fills") << int(YVideoViewRenderer::Stretch) << QPoint(2, 2) << QColor(200, 30, 30);
    }
    void renderModesPlaceThePicture()
    {
        QFETCH(int, mode);
        QFETCH(QPoint, probe);
        QFETCH(QColor, expected);
        YVideoViewRenderer view;
        QVERIFY(view.attach(m_host->winId()));
        view.setRenderMode(mode);
        view.setView(QStringLiteral("1001"), 1, QRect());
        QVERIFY(view.render(QStringLiteral("1001"), 1, solid(64, 36, 200, 30, 30)));
        QTRY_VERIFY(near(m_host->grab().toImage().pixel(probe), expected.red(), expected.green(), expected.blue()));
    }

    // After the host grows to 600x500, the stretched picture must reach (590,490), which lies
    // outside the old 400x300 area. No frame is rendered after the resize, so the renderer must
    // follow the window's size by itself.
    void followsTheWindowsSize()
    {
        YVideoViewRenderer view;
        QVERIFY(view.attach(m_host->winId()));
        view.setRenderMode(YVideoViewRenderer::Stretch);
        view.setView(QStringLiteral("1001"), 1, QRect());
        view.render(QStringLiteral("1001"), 1, solid(64, 36, 200, 30, 30));
        m_host->resize(600, 500);
        QTRY_VERIFY(near(m_host->grab().toImage().pixel(590, 490), 200, 30, 30));
    }

    void unbindingDropsFramesAndClears()
    {
        YVideoViewRenderer view;
        QVERIFY(view.attach(m_host->winId()));
        view.setView(QStringLiteral("1001"), 1, QRect());
        view.render(QStringLiteral("1001"), 1, solid(64, 36, 200, 30, 30));
        QTRY_VERIFY(near(m_host->grab().toImage().pixel(200, 150), 200, 30, 30));
        // After removeViews, render refuses frames for the user that was bound and latestFrame is
        // empty.
        view.removeViews();
        QVERIFY(!view.render(QStringLiteral("1001"), 1, solid(64, 36, 200, 30, 30)));
        QVERIFY(!view.latestFrame());
        // The host's own background shows again.
        QTRY_VERIFY(near(m_host->grab().toImage().pixel(200, 150), 0, 0, 255));
        // Binding another user never shows the previous user's last picture.
        view.setView(QStringLiteral("1001"), 1, QRect());
        view.render(QStringLiteral("1001"), 1, solid(64, 36, 200, 30, 30));
        // Rebinding to another user must drop the frame stored for 1001, so latestFrame is empty
        // right after setView.
        view.setView(QStringLiteral("3003"), 1, QRect());
        QVERIFY(!view.latestFrame());
    }

    // A sender thread renders in a tight loop while first the host window and then the renderer
    // are destroyed. The renderer must detach when its window goes, and destroy must stop any
    // further drawing.
    void framesAfterDestroyOrWithoutHostAreSafe()
    {
        auto view = std::make_unique<YVideoViewRenderer>();
        QVERIFY(view->attach(m_host->winId()));
        view->setView(QStringLiteral("1001"), 1, QRect());
        std::atomic<bool> stop{false};
        std::atomic<int> drawn{0};
        std::thread sender([&] {
            const auto frame = solid(64, 36, 200, 30, 30);
            while (!stop)
                if (view->render(QStringLiteral("1001"), 1, frame))
                    ++drawn;
        });
        // More than ten accepted frames show the loop was drawing before the window is removed.
        QTRY_VERIFY(drawn > 10);
        QTest::qWait(20);
        m_host.reset(); // the window goes first, taking the drawing surface with it
        QTest::qWait(20);
        // Nothing is called on the renderer between the reset and this check, so it must notice
        // the lost window on its own.
        QVERIFY(!view->isAttached());
        view->destroy();
        // Snapshot taken after destroy while the sender keeps calling render.
        const int before = drawn;
        QTest::qWait(20);
        stop = true;
        sender.join();
        QVERIFY(drawn - before <= 1); // at most the call already under way
        QVERIFY(!view->render(QStringLiteral("1001"), 1, solid(8, 8, 1, 2, 3)));
    }

    // The SDK's own entry point hands out drawing views once the library is linked.
    void sdkRootViewDrawsBothFrameFormats()
    {
        // The SDK's factory must return a YDrawingRootView of the YUV type. Its init takes the
        // host's window handle as an integer.
        ilive::iLiveRootView *view = iLiveCreateRootView();
        QVERIFY(dynamic_cast<YDrawingRootView *>(view));
        QCOMPARE(view->type(), ilive::ROOT_VIEW_TYPE_YUV);
        QVERIFY(view->init(uintptr_t(m_host->winId())));
        view->setRenderMode(0);
        QVERIFY(view->setView("1001", ilive::VIDEO_SRC_CAMERA, ilive::iLiveViewRect(), false));

        const auto red = solid(64, 36, 200, 30, 30);
        // The frame points into red's buffer, so red stays alive for every render of it. It is
        // described as I420 at 64x36.
        ilive::LiveVideoFrame frame;
        frame.identifier = "1001";
        frame.srcType = ilive::VIDEO_SRC_CAMERA;
        frame.desc.colorFormat = ilive::COLOR_FORMAT_I420;
        frame.desc.width = 64;
        frame.desc.height = 36;
        frame.data = red->data.data();
        frame.dataSize = uint32_t(red->data.size());
        ilive::LiveVideoFrame other = frame;
        other.identifier = "2002";
        QVERIFY(!view->render(&other));
        // A 64x36 I420 picture needs 64*36*3/2 = 3456 bytes, far more than the 100 given here.
        ilive::LiveVideoFrame truncated = frame;
        truncated.dataSize = 100; // a buffer shorter than its picture is refused, not read past
        QVERIFY(!view->render(&truncated));
        QVERIFY(view->render(&frame));
        QTRY_VERIFY(near(m_host->grab().toImage().pixel(200, 150), 200, 30, 30));

        // 64*36*4 = 9216 bytes with every pixel set to (30,200,30,255). A successful draw turns
        // the centre from red to green.
        std::vector<uint8_t> rgba(64 * 36 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = 30;
            rgba[i + 1] = 200;
            rgba[i + 2] = 30;
            rgba[i + 3] = 255;
        }
        // Format, data and size change together. The identifier and source still match the
        // binding, so the frame is accepted.
        frame.desc.colorFormat = ilive::COLOR_FORMAT_RGBA;
        frame.data = rgba.data();
        frame.dataSize = uint32_t(rgba.size());
        QVERIFY(view->render(&frame));
        QTRY_VERIFY(near(m_host->grab().toImage().pixel(200, 150), 30, 200, 30));

        // Unbinding makes the same frame be refused. uninit and destroy then tear the view down.
        view->removeViews(true);
        QVERIFY(!view->render(&frame));
        view->uninit();
        view->destroy();
    }

    // attach fails for handle 0, with a filled error text, and for a handle that names no window.
    // The renderer stays unattached after both.
    void badHandlesAreRefused()
    {
        YVideoViewRenderer view;
        QString error;
        QVERIFY(!view.attach(0, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!view.attach(WId(0xdeadbeef), &error));
        QVERIFY(!view.isAttached());
    }

private:
    std::unique_ptr<QWidget> m_host;
};

QTEST_MAIN(TestVideoView)
#include "tst_video_view.moc"
