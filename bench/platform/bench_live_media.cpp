// Live video through the relay on loopback: two publishers sending the test
// pattern (640x360, 30 fps, VP8), two viewers, all four SDK objects in one
// room, the relay on a thread of its own. Every stream is received by three
// members (the two viewers and the other publisher). Reports capture-to-
// callback latency at the viewers (p50/p95), encoder and decoder CPU time per
// stream, the bit rate per stream, and the resident memory over the run.
// Figures, not pass/fail.
//
//   bench_live_media [--seconds 60] [--warmup 5]

#include "YLiveMedia.h"
#include "BenchSupport.h"
#include "YLiveSdk.h"
#include "YVideoFrame.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// onOk serves both sign-in and room joining, so four clients reach 4 after login and 8 after
// joining.
std::atomic<int> g_joined{0};
// Set only for the measured window after warm-up; frames that arrive outside it are ignored.
std::atomic<bool> g_record{false};
std::mutex g_mutex;
// Latency histogram in 0.1 ms bins up to 2 s (last bin: longer), allocated and
// touched before the run so that it does not show up as memory growth.
constexpr size_t kBins = 20001;
std::vector<uint32_t> g_histogram(kBins, 0);
// Guarded by g_mutex together with the histogram and g_maxMs.
uint64_t g_samples = 0;
double g_maxMs = 0.0;

void onOk(void *) { ++g_joined; }
void onErr(int code, const char *desc, void *) { std::fprintf(stderr, "error %d %s\n", code, desc); }

// Viewers' remote callback: capture time travels with the frame (ms).
void onRemoteFrame(const ilive::LiveVideoFrame *frame, void *)
{
    if (!g_record.load(std::memory_order_relaxed))
        return;
    const double ms = double(yMediaClockUs()) / 1000.0 - double(frame->timeStamp);
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_histogram[std::min(kBins - 1, size_t(std::max(0.0, ms) * 10.0))];
    ++g_samples;
    g_maxMs = std::max(g_maxMs, ms);
}

// The second field of statm is the resident page count, which is scaled to KiB: 25,000 pages of
// 4096 bytes give 100,000 KiB.
long rssKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// User plus system time for the whole process, so it covers every client thread and the relay.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// runMedia hands the client's media object to the lambda, which copies its stats into out.
YLiveMediaStats statsOf(YLiveSdk &sdk)
{
    YLiveMediaStats out;
    sdk.runMedia([&out](YLiveMedia *media) {
        out = media->stats();
        return 0;
    });
    return out;
}

// Walks the bins until the running count passes rank p*samples and returns that bin's lower edge
// in ms. With 1000 samples, p95 has rank 950, which gives the bin holding the 951st smallest
// sample. With no samples, no bin passes and g_maxMs (0) is returned.
double percentile(double p)
{
    const uint64_t rank = uint64_t(p * double(g_samples));
    uint64_t seen = 0;
    for (size_t bin = 0; bin < kBins; ++bin) {
        seen += g_histogram[bin];
        if (seen > rank)
            return double(bin) / 10.0;
    }
    return g_maxMs;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = bench::intArg(argc, argv, "--seconds", 60);
    const int warmup = bench::intArg(argc, argv, "--warmup", 5);

    bench::ThreadedRelay relay;
    const quint16 port = relay.port();
    if (!port) {
        std::fprintf(stderr, "relay did not start\n");
        return 1;
    }

    YLiveSdkSettings settings;
    settings.relayUrl = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port));
    settings.systemDevices = false;
    std::vector<std::unique_ptr<YLiveSdk>> clients;
    // The first two clients publish and the last two only view; the role strings go to createRoom
    // as they stand.
    const char *roles[] = {"LivePcAnchor", "LivePcAnchor", "livePcUser", "livePcUser"};
    for (int i = 0; i < 4; ++i) {
        auto sdk = std::make_unique<YLiveSdk>(settings);
        sdk->init(1, 1, true, false);
        // Only the viewers get the remote-frame callback, so every latency sample comes from them.
        if (i >= 2)
            sdk->setVideoCallback2(onRemoteFrame, nullptr);
        const QByteArray id = QByteArray::number(2001 + i);
        sdk->login(id.constData(), "sig", onOk, onErr, nullptr, "");
        clients.push_back(std::move(sdk));
    }
    // Waits up to 10 s for the shared counter to reach n.
    auto waitJoined = [](int n) {
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (g_joined.load() < n && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return g_joined.load() >= n;
    };
    if (!waitJoined(4)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    for (int i = 0; i < 4; ++i) {
        ilive::iLiveRoomOption option;
        option.roomId = 7001;
        option.groupId = "7001";
        option.authBits = ilive::AUTH_BITS_ALL;
        option.controlRole = roles[i];
        clients[size_t(i)]->createRoom(option, onOk, onErr);
    }
    if (!waitJoined(8)) {
        std::fprintf(stderr, "joining the room failed\n");
        return 1;
    }
    for (int i = 0; i < 2; ++i) {
        // Each publisher opens the test-pattern camera; if either fails to open, the run stops.
        if (clients[size_t(i)]->openCamera("yanto-test-pattern") != ilive::NO_ERR) {
            std::fprintf(stderr, "test camera did not open\n");
            return 1;
        }
    }

    // The counters snapshotted after warm-up are the baseline that every figure below is measured
    // from.
    std::this_thread::sleep_for(std::chrono::seconds(warmup));
    std::vector<YLiveMediaStats> before;
    for (auto &c : clients)
        before.push_back(statsOf(*c));
    const double cpuBefore = processCpuSeconds();
    const long rssStart = rssKb();
    const auto start = Clock::now();
    g_record = true;
    std::printf("rss after %d s warm-up: %ld KiB\n", warmup, rssStart);
    long rssMax = rssStart;
    for (int s = 1; s <= seconds; ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        rssMax = std::max(rssMax, rssKb());
        // Prints once a minute and at the end, while the maximum is sampled every second.
        if (s % 60 == 0 || s == seconds)
            std::printf("rss at %4d s: %ld KiB\n", s, rssKb());
        std::fflush(stdout);
    }
    g_record = false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuBefore;

    std::vector<YLiveMediaStats> after;
    for (auto &c : clients)
        after.push_back(statsOf(*c));
    std::printf("run: %.1f s, %d s warm-up\n", elapsed, warmup);
    for (int i = 0; i < 2; ++i) {
        // Deltas per publisher. kbit/s is bytes*8/elapsed/1000, so 7,500,000 bytes over 60 s gives
        // 1000 kbit/s.
        const qint64 frames = after[size_t(i)].videoFramesSent - before[size_t(i)].videoFramesSent;
        const qint64 bytes = after[size_t(i)].videoBytesSent - before[size_t(i)].videoBytesSent;
        const qint64 encUs = after[size_t(i)].encodeCpuUs - before[size_t(i)].encodeCpuUs;
        std::printf("stream %d: %.1f fps, %.0f kbit/s, encode %.1f %% of a core (%.2f ms/frame)\n", i + 1,
                    double(frames) / elapsed, double(bytes) * 8 / elapsed / 1000, 100.0 * double(encUs) / 1e6 / elapsed,
                    frames ? double(encUs) / 1000.0 / double(frames) : 0.0);
    }
    for (int i = 0; i < 4; ++i) {
        const qint64 frames = after[size_t(i)].videoFramesDecoded - before[size_t(i)].videoFramesDecoded;
        const qint64 decUs = after[size_t(i)].decodeCpuUs - before[size_t(i)].decodeCpuUs;
        // Each member decodes the streams of the others (one or two).
        const int streams = i < 2 ? 1 : 2;
        // Decode time is divided by the number of streams the member decodes, so that viewers and
        // publishers compare per stream.
        std::printf("member %d (%s): %.1f decoded fps, decode %.1f %% of a core per stream (%.2f ms/frame), key frames asked %lld\n",
                    i + 1, roles[i], double(frames) / elapsed, 100.0 * double(decUs) / 1e6 / elapsed / streams,
                    frames ? double(decUs) / 1000.0 / double(frames) : 0.0,
                    static_cast<long long>(after[size_t(i)].keyFramesAsked - before[size_t(i)].keyFramesAsked));
    }
    {
        // Callbacks can still arrive after recording stops; the lock keeps the histogram and
        // counters consistent while they are read.
        std::lock_guard<std::mutex> lock(g_mutex);
        std::printf("capture-to-callback latency at the viewers: p50 %.1f ms, p95 %.1f ms, max %.1f ms (%llu frames)\n",
                    percentile(0.50), percentile(0.95), g_maxMs, static_cast<unsigned long long>(g_samples));
    }
    // The CPU share is divided by 2 because two streams run.
    std::printf("whole process (4 clients, relay, 2 streams): %.1f %% of a core, %.1f %% per stream\n",
                100.0 * cpu / elapsed, 100.0 * cpu / elapsed / 2);
    std::printf("rss: start %ld KiB, end %ld KiB, max %ld KiB\n", rssStart, rssKb(), rssMax);

    clients.clear();
    relay.stop();
    return 0;
}
