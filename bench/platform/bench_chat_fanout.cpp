// Chat fan-out through the live relay on loopback: one sender, N members, each
// a live SDK object with its own network thread, the relay on a thread of its
// own. Reports (1) deliveries per second when the sender sends as fast as the
// SDK accepts, and (2) p50/p99 delivery latency with the sender paced at a
// fixed rate. Figures, not pass/fail.
//
//   bench_chat_fanout [--members 100] [--rate 200] [--seconds 5] [--burst 2000]

#include "BenchSupport.h"
#include "YLiveSdk.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counts every message callback across all members, and is reset before each phase so that each
// phase compares its own deliveries against its own expected total.
std::atomic<long long> g_delivered{0};
// Goes up once per createRoom success; main waits until it equals the client count, sender
// included.
std::atomic<int> g_joined{0};
std::mutex g_latencyMutex;
// Latency samples in milliseconds, appended from the members' network threads under
// g_latencyMutex; main sorts them only after recording is switched off.
std::vector<double> g_latenciesMs;
// Off during the burst, so that those deliveries count toward throughput but add no samples; main
// turns it on for the paced phase only.
std::atomic<bool> g_recordLatency{false};

void onOk(void *) {}
void onErr(int code, const char *desc, void *) { std::fprintf(stderr, "error %d %s\n", code, desc); }
void onJoined(void *) { ++g_joined; }

// Runs on the receiving member's own network thread. sscanf reads the leading number of the first
// element's text as the send time, and the difference from now is the latency: sent at
// 5,000,000,000 ns and received at 5,001,500,000 ns records 1.5 ms. Sender and members share one
// process and one steady clock, so the two readings compare.
void onMessage(const ilive::Message &msg, void *)
{
    ++g_delivered;
    if (!g_recordLatency.load(std::memory_order_relaxed) || msg.elems.empty())
        return;
    const auto *text = static_cast<const ilive::MessageTextElem *>(msg.elems[0]);
    long long sentNs = 0;
    std::sscanf(text->content.c_str(), "%lld", &sentNs);
    const long long nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    std::lock_guard<std::mutex> lock(g_latencyMutex);
    g_latenciesMs.push_back(double(nowNs - sentNs) / 1e6);
}

// Puts the current steady-clock time in nanoseconds ahead of a fixed suffix, which is the form
// onMessage parses back.
void sendStamped(YLiveSdk &sender)
{
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    char text[64];
    std::snprintf(text, sizeof text, "%lld chat line", ns);
    ilive::Message msg;
    msg.addElem(new ilive::MessageTextElem(text));
    sender.sendGroupMessage(msg, onOk, onErr, nullptr);
}

// Polls every 5 ms because completion comes from callbacks on other threads. Returns true as soon
// as done() holds, and false once the deadline passes without it.
bool waitFor(const std::function<bool()> &done, int seconds)
{
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int members = bench::intArg(argc, argv, "--members", 100);
    const int rate = bench::intArg(argc, argv, "--rate", 200);
    const int seconds = bench::intArg(argc, argv, "--seconds", 5);
    const int burst = bench::intArg(argc, argv, "--burst", 2000);

    // The relay on its own thread.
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
    // Builds members + 1 clients. Index 0 is the sender and gets no message callback, so
    // g_delivered counts only the members' copies; the user ids 20000000 + i keep every client
    // distinct.
    for (int i = 0; i <= members; ++i) {
        auto sdk = std::make_unique<YLiveSdk>(settings);
        sdk->init(1, 1, true, false);
        if (i > 0)
            sdk->setMessageCallback(onMessage, nullptr);
        const QByteArray user = QByteArray::number(20000000 + i);
        sdk->login(user.constData(), "sig", onOk, onErr, nullptr, "");
        clients.push_back(std::move(sdk));
    }
    if (!waitFor([&] { return std::all_of(clients.begin(), clients.end(), [](auto &c) { return c->isLogin(); }); }, 30)) {
        std::fprintf(stderr, "sign-in did not finish\n");
        return 1;
    }
    for (auto &sdk : clients) {
        ilive::iLiveRoomOption option;
        option.roomId = 1;
        option.groupId = "bench-room";
        option.controlRole = "livePcUser";
        // Every client joins the same room and group. An error here only prints, and the wait
        // below then times out.
        sdk->createRoom(option, onJoined, onErr);
    }
    if (!waitFor([&] { return g_joined.load() == int(clients.size()); }, 30)) {
        std::fprintf(stderr, "joining did not finish\n");
        return 1;
    }
    YLiveSdk &sender = *clients.front();

    // (1) Throughput: a burst, timed until the last delivery.
    {
        g_delivered = 0;
        // With the defaults, 2000 messages times 100 members gives 200,000 expected deliveries.
        const long long expected = (long long)burst * members;
        const auto start = Clock::now();
        for (int i = 0; i < burst; ++i)
            sendStamped(sender);
        if (!waitFor([&] { return g_delivered.load() >= expected; }, 120))
            std::fprintf(stderr, "burst: only %lld of %lld delivered\n", g_delivered.load(), expected);
        // Time runs from the first send to the last delivery or the timeout, so the rate covers
        // relay fan-out and delivery as well as sending.
        const double secs = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("burst: %d messages x %d members = %lld deliveries in %.3f s -> %.0f deliveries/s\n", burst,
                    members, g_delivered.load(), secs, double(g_delivered.load()) / secs);
    }

    // (2) Latency at a fixed send rate.
    {
        g_delivered = 0;
        g_recordLatency = true;
        // With the defaults, 200 per second for 5 s gives 1000 messages.
        const int total = rate * seconds;
        const auto start = Clock::now();
        for (int i = 0; i < total; ++i) {
            // Each send is scheduled against the start time rather than after a sleep, so send
            // overhead does not add up as drift. At 200/s, message i goes out i*5000 µs after
            // start, so message 3 goes at 15 ms.
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * i / rate));
            sendStamped(sender);
        }
        const long long expected = (long long)total * members;
        // The result is not checked, so a timeout still reports whatever did arrive.
        waitFor([&] { return g_delivered.load() >= expected; }, 60);
        const double secs = std::chrono::duration<double>(Clock::now() - start).count();
        g_recordLatency = false;
        std::lock_guard<std::mutex> lock(g_latencyMutex);
        std::sort(g_latenciesMs.begin(), g_latenciesMs.end());
        auto pct = [](double p) {
            // Index into the sorted samples: with 1000 samples, p99 picks size_t(0.99*999) = 989.
            return g_latenciesMs.empty() ? 0.0 : g_latenciesMs[size_t(p * double(g_latenciesMs.size() - 1))];
        };
        std::printf("paced: %d messages/s for %d s x %d members = %lld deliveries (%.0f/s); latency ms p50 %.2f "
                    "p99 %.2f max %.2f\n",
                    rate, seconds, members, g_delivered.load(), double(g_delivered.load()) / secs, pct(0.50),
                    pct(0.99), g_latenciesMs.empty() ? 0.0 : g_latenciesMs.back());
    }

    // The clients are destroyed before the relay is stopped.
    clients.clear();
    relay.stop();
    return 0;
}
