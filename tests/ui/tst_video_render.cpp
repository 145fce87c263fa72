/*
 * Tests VideoRender and YVideoRouter with solid-colour RGBA frames pushed from a std::thread,
 * which stands in for the SDK's frame thread. Each test builds its own renders and binds or
 * unbinds user ids on the GUI thread. It then checks the bool that renderIfBound returns, the 0, 1
 * or 2 that route returns (no render, the main one or the auxiliary one), or the colour grabbed at
 * the centre of a shown render. The last test keeps a thread routing frames while the renders are
 * rebound and destroyed, and counts the frames taken after each unbinding.
 */
#include "VideoRender.h"
#include "YVideoRouter.h"
#include "iLiveVideo.h"

#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A solid RGBA frame that owns its pixels.
struct Frame
{
    // frame.data points at this object's own pixels, so a Frame has to stay where it was built
    // while its frame is in use; the buffer holds w * h * 4 bytes, so 64 x 36 gives 9216.
    Frame(const char *user, ilive::E_VideoSrc src, QColor colour, int w = 64, int h = 36)
        : id(user)
        , pixels(size_t(w * h * 4))
    {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = uint8_t(colour.red());
            pixels[i + 1] = uint8_t(colour.green());
            pixels[i + 2] = uint8_t(colour.blue());
            // Alpha 255 makes every pixel opaque.
            pixels[i + 3] = 255;
        }
        frame.identifier = id;
        frame.srcType = src;
        frame.desc.colorFormat = ilive::COLOR_FORMAT_RGBA;
        frame.desc.width = uint32_t(w);
        frame.desc.height = uint32_t(h);
        frame.data = pixels.data();
        frame.dataSize = uint32_t(pixels.size());
    }
    const ilive::LiveVideoFrame *get() const { return &frame; }

    ilive::String id;
    std::vector<uint8_t> pixels;
    ilive::LiveVideoFrame frame;
};

// The three channel differences must sum to under 30, which leaves room for small shifts in the
// drawn colour; for example (200, 45, 38) against Red (210, 40, 40) gives 10 + 5 + 2 = 17 and
// matches.
bool near(QRgb px, const QColor &c)
{
    return std::abs(qRed(px) - c.red()) + std::abs(qGreen(px) - c.green()) + std::abs(qBlue(px) - c.blue()) < 30;
}

// The blue background shows through wherever no video is drawn; (160, 90) is the centre of the 320
// x 180 size the tests sample.
std::unique_ptr<VideoRender> shownRender()
{
    auto render = std::make_unique<VideoRender>();
    render->resize(320, 180);
    render->setStyleSheet(QStringLiteral("background: rgb(0, 0, 255)"));
    render->show();
    return render;
}

const QColor Red(210, 40, 40);

} // namespace

class TestVideoRender : public QObject
{
    Q_OBJECT

private slots:
    void boundUsersFrameIsDrawnFromAnSdkThread()
    {
        auto render = shownRender();
        QVERIFY(QTest::qWaitForWindowExposed(render.get()));
        QVERIFY(render->hasView());
        QVERIFY(render->isFree());
        render->bindUser(QStringLiteral("1001"), 1);
        QVERIFY(!render->isFree());
        QCOMPARE(render->boundUserId(), QStringLiteral("1001"));

        // Both start opposite to what is expected, so the checks also fail if the thread never
        // assigned them.
        bool taken = false, otherTaken = true;
        // Both calls run off the GUI thread; only the bound id "1001" is taken and the "2002"
        // frame is refused.
        std::thread sdk([&] {
            taken = render->renderIfBound(Frame("1001", ilive::VIDEO_SRC_CAMERA, Red).get());
            otherTaken = render->renderIfBound(Frame("2002", ilive::VIDEO_SRC_CAMERA, Qt::green).get());
        });
        sdk.join();
        QVERIFY(taken);
        QVERIFY(!otherTaken);
        // QTRY_VERIFY keeps processing events and retries, because the frame reaches the grabbed
        // picture only after a repaint.
        QTRY_VERIFY(near(render->grab().toImage().pixel(160, 90), Red));

        render->unbindUser();
        QVERIFY(render->isFree());
        QVERIFY(render->boundUserId().isEmpty());
        // After unbinding, even the id that was bound before is refused.
        QVERIFY(!render->renderIfBound(Frame("1001", ilive::VIDEO_SRC_CAMERA, Red).get()));
        // The render's own background shows again.
        QTRY_VERIFY(near(render->grab().toImage().pixel(160, 90), QColor(0, 0, 255)));
    }

    // The window binds the auxiliary render while it is still hidden.
    void bindingBeforeTheFirstShowTakesEffectOnShow()
    {
        VideoRender render;
        render.resize(320, 180);
        render.bindUser(QStringLiteral("1001"), 1);
        // The render is not shown yet, so no view exists, but a frame for the bound id is still
        // accepted.
        QVERIFY(!render.hasView());
        QVERIFY(render.renderIfBound(Frame("1001", ilive::VIDEO_SRC_CAMERA, Red).get()));
        render.show();
        QVERIFY(QTest::qWaitForWindowExposed(&render));
        // Once the render is exposed, the next frame for the bound user is drawn.
        QVERIFY(render.renderIfBound(Frame("1001", ilive::VIDEO_SRC_CAMERA, Red).get()));
        QTRY_VERIFY(near(render.grab().toImage().pixel(160, 90), Red));
    }

    // The columns are the frame's user id, its E_VideoSrc value as an int, and the expected route
    // result: 0 for dropped, 1 for the main render, 2 for the auxiliary one. Only source 1 with a
    // bound id is routed.
    void routerSendsEachFrameToItsRender_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("render");
        QTest::newRow("main render's user") << "1001" << 1 << 1;
        QTest::newRow("auxiliary render's user") << "2002" << 1 << 2;
        QTest::newRow("bound to neither") << "3003" << 1 << 0;
        QTest::newRow("screen of the main user") << "1001" << 2 << 0;
        QTest::newRow("media file of the auxiliary user") << "2002" << 3 << 0;
        QTest::newRow("empty id") << "" << 1 << 0;
    }
    void routerSendsEachFrameToItsRender()
    {
        QFETCH(QString, user);
        QFETCH(int, source);
        QFETCH(int, render);
        VideoRender mainRender, auxRender;
        mainRender.bindUser(QStringLiteral("1001"));
        auxRender.bindUser(QStringLiteral("2002"));
        YVideoRouter router(mainRender, auxRender);
        // id stays alive for the whole test, so the char pointer handed to Frame remains valid.
        const QByteArray id = user.toUtf8();
        Frame frame(id.constData(), ilive::E_VideoSrc(source), Red);
        QCOMPARE(router.route(frame.get()), render);
    }

    void routerDropsEverythingWhileBothAreFree()
    {
        VideoRender mainRender, auxRender;
        YVideoRouter router(mainRender, auxRender);
        // An unbound render has an empty id: a frame with an empty id is not its.
        QCOMPARE(router.route(Frame("", ilive::VIDEO_SRC_CAMERA, Red).get()), 0);
        // A null frame is dropped too.
        QCOMPARE(router.route(nullptr), 0);
        // With a null second argument, onFrame must return without routing anywhere.
        YVideoRouter::onFrame(Frame("1001", ilive::VIDEO_SRC_CAMERA, Red).get(), nullptr);
    }

    // Frames keep coming on an SDK thread while the GUI thread rebinds,
    // unbinds and finally destroys the renders. Run under ASan: a frame that
    // reached a freed view would be reported here.
    void unbindingAndDestroyingWhileFramesArriveIsSafe()
    {
        auto mainRender = shownRender();
        auto auxRender = std::make_unique<VideoRender>();
        auxRender->resize(90, 160);
        auxRender->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainRender.get()));
        QVERIFY(QTest::qWaitForWindowExposed(auxRender.get()));
        // The thread below reaches the router through this pointer and keeps using it until stop
        // is set, after the renders are gone.
        auto router = std::make_shared<YVideoRouter>(*mainRender, *auxRender);

        std::atomic<bool> stop{false};
        std::atomic<int> routed{0};
        std::thread sdk([&] {
            const Frame a("1001", ilive::VIDEO_SRC_CAMERA, Red);
            const Frame b("2002", ilive::VIDEO_SRC_CAMERA, Qt::green);
            while (!stop) {
                if (router->route(a.get()))
                    ++routed;
                if (router->route(b.get()))
                    ++routed;
            }
        });
        // 200 bind and unbind cycles run on the GUI thread while frames arrive; every tenth cycle
        // lets queued events, such as repaints, run.
        for (int i = 0; i < 200; ++i) {
            mainRender->bindUser(QStringLiteral("1001"));
            auxRender->bindUser(QStringLiteral("2002"));
            if (i % 10 == 0)
                QCoreApplication::processEvents();
            mainRender->unbindUser();
            auxRender->unbindUser();
        }
        mainRender->bindUser(QStringLiteral("1001"));
        // With the main render bound again, this waits until at least one frame has been taken.
        QTRY_VERIFY(routed > 0);
        // Unbound: from now on nothing reaches the main render's view.
        mainRender->unbindUser();
        const int before = routed;
        // For 20 ms frames keep flowing while no user is bound to the main render, and the
        // auxiliary one is still unbound from the loop.
        QTest::qWait(20);
        // At most the frame whose count was still on its way when unbinding returned.
        QVERIFY(routed - before <= 1);

        mainRender->bindUser(QStringLiteral("1001"));
        auxRender->bindUser(QStringLiteral("2002"));
        QTest::qWait(20);
        // Both renders are destroyed while still bound and while the thread keeps routing to them.
        mainRender.reset();
        auxRender.reset();
        QTest::qWait(20); // the views' deferred deletion runs while frames still come
        const int afterDestroy = routed;
        QTest::qWait(20);
        stop = true;
        sdk.join();
        // At most one frame may still be counted after the renders were destroyed.
        QVERIFY(routed - afterDestroy <= 1);
    }
};

// Creates the application object that shown widgets need and runs every private slot as a test.
QTEST_MAIN(TestVideoRender)
#include "tst_video_render.moc"
