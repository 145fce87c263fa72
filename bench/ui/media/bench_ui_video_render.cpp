// The live window's main render at 640 x 360, 30 fps: frames of another
// member's test-pattern camera enter through the frame callback the window
// registered with the live SDK, from a thread of their own as the SDK's would,
// and are routed and drawn. Reports frames drawn per second (paints of the main
// render's video surface) against frames offered, and the CPU time of the GUI
// thread, of the delivering thread and of the whole process over the run.
// Figures, not pass/fail.
//
//   bench_ui_video_render [--seconds 20] [--fps 30] [--rgba 0|1]

#include "VideoRender.h"
#include "YLiveAudioBar.h"
#include "YLiveSdk.h"
#include "YLiveVideoArea.h"
#include "YTestPattern.h"
#include "YVideoFrame.h"
#include "iLiveVideo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

int intArg(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Counts the paints of the video surface the SDK's view puts into the render.
class PaintCounter final : public QObject
{
public:
    std::atomic<bool> counting{false};
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && counting.load())
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct Frames
{
    std::vector<std::shared_ptr<YVideoFrame>> i420;
    std::vector<std::vector<uint8_t>> rgba;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Our SDK with the test devices only, no relay needed: the frames come
    // from this program.
    QTemporaryDir dir;
    const QString settings = dir.filePath("LiveSdk.json");
    {
        QFile file(settings);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(R"({"systemDevices": false})");
    }
    qputenv("YANTO_LIVESDK_SETTINGS", settings.toLocal8Bit());
    QApplication app(argc, argv);

    const int seconds = intArg(argc, argv, "--seconds", 20);
    const int fps = intArg(argc, argv, "--fps", 30);
    const bool rgba = intArg(argc, argv, "--rgba", 0) != 0;
    constexpr int Width = 640, Height = 360;

    QWidget window;
    window.resize(Width, Height);
    auto *mainRender = new VideoRender(&window);
    mainRender->setObjectName("widget_camera");
    mainRender->setGeometry(0, 0, Width, Height);
    auto *auxRender = new VideoRender(&window);
    auxRender->setGeometry(Width - 110, Height - 180, 90, 160);
    auxRender->hide();
    window.show();
    auto *sdk = static_cast<YLiveSdk *>(GetILive());
    if (!sdk) {
        std::fprintf(stderr, "no live SDK\n");
        return 1;
    }
    YLiveVideoArea::Widgets widgets;
    widgets.mainRender = mainRender;
    widgets.auxRender = auxRender;
    YLiveVideoArea area(widgets, &window);
    area.sltCameraStreamStart(QStringLiteral("10020001"));
    // Let the view and its surface come up, and the callbacks reach the SDK.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        app.processEvents(QEventLoop::AllEvents, 20);
    const YLiveSdk::VideoSink sink = sdk->videoSink(2);
    QWidget *surface = mainRender->findChild<QWidget *>();
    if (!sink.cb || !surface) {
        std::fprintf(stderr, "the render has no callback or no video surface\n");
        return 1;
    }
    PaintCounter counter;
    surface->installEventFilter(&counter);

    // One second of the moving pattern, made before the run.
    Frames frames;
    for (int i = 0; i < fps; ++i) {
        frames.i420.push_back(YTestPattern::render(Width, Height, QStringLiteral("10020001"), i, i * 1000 / fps));
        if (rgba)
            frames.rgba.push_back(yFrameToRgba(*frames.i420.back()));
    }

    std::atomic<bool> stop{false};
    std::atomic<int> offered{0};
    double feederCpuMs = 0;
    const QByteArray id("10020001");
    counter.counting = true;
    const double guiCpu0 = threadCpuMs();
    const double procCpu0 = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    std::thread feeder([&] {
        const double cpu0 = threadCpuMs();
        const auto period = std::chrono::microseconds(1000000 / fps);
        auto next = std::chrono::steady_clock::now();
        for (int n = 0; !stop.load(); ++n) {
            const size_t i = size_t(n % fps);
            ilive::LiveVideoFrame frame;
            frame.identifier = ilive::String(id.constData(), size_t(id.size()));
            frame.srcType = ilive::VIDEO_SRC_CAMERA;
            frame.desc.width = Width;
            frame.desc.height = Height;
            if (rgba) {
                frame.desc.colorFormat = ilive::COLOR_FORMAT_RGBA;
                frame.data = frames.rgba[i].data();
                frame.dataSize = uint32_t(frames.rgba[i].size());
            } else {
                frame.desc.colorFormat = ilive::COLOR_FORMAT_I420;
                frame.data = frames.i420[i]->data.data();
                frame.dataSize = uint32_t(frames.i420[i]->data.size());
            }
            sink.cb(&frame, sink.data);
            ++offered;
            next += period;
            std::this_thread::sleep_until(next);
        }
        feederCpuMs = threadCpuMs() - cpu0;
    });

    QTimer::singleShot(seconds * 1000, &app, [&] {
        stop = true;
        app.quit();
    });
    app.exec();
    feeder.join();
    counter.counting = false;
    const double wallMs = double(wall.elapsed());
    const double guiCpuMs = threadCpuMs() - guiCpu0;
    const double procCpuMs = processCpuMs() - procCpu0;

    std::printf("main render %dx%d, %d fps offered, %s frames, %s platform, %.1f s\n", Width, Height, fps,
                rgba ? "RGBA" : "I420", qPrintable(QGuiApplication::platformName()), wallMs / 1000);
    std::printf("frames offered  %d (%.1f/s)\n", offered.load(), offered.load() * 1000.0 / wallMs);
    std::printf("frames drawn    %d (%.1f/s)\n", counter.paints, counter.paints * 1000.0 / wallMs);
    std::printf("CPU GUI thread  %.1f %% of one core (%.2f ms per drawn frame)\n", 100.0 * guiCpuMs / wallMs,
                counter.paints ? guiCpuMs / counter.paints : 0.0);
    std::printf("CPU callbacks   %.1f %% of one core (%.3f ms per frame)\n", 100.0 * feederCpuMs / wallMs,
                offered.load() ? feederCpuMs / offered.load() : 0.0);
    std::printf("CPU process     %.1f %% of one core\n", 100.0 * procCpuMs / wallMs);
    return 0;
}
