// Broadcast ingest: room-event frames through reassembly, dynamic decode and emission,
// fed as one large read and as one read per frame; and the same payloads decoded by
// protoc-generated classes as the reference.
#include "YDialogs.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"
#include "YantoServerBroadCast.h"

#include "LiveResult.pb.h"
#include "RoomResult.pb.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QVector>

#include <cstdio>
#include <memory>

namespace {

// One broadcast: its numeric id from the map, the full type name for dynamic lookup, and the
// serialized payload.
struct Sample
{
    quint16 id;
    QString name;
    QByteArray payload;
};

QVector<Sample> g_samples;

// Writes four big-endian 16-bit fields (length, packet number, id and a constant 1), then the
// payload. The length counts 6 plus the payload, meaning the three fields after it and the
// payload, so a 20-byte payload gives length 26 and a 28-byte frame, which is the reserved size.
QByteArray serverFrame(quint16 id, const QByteArray &payload, quint16 packet)
{
    const int length = 6 + payload.size();
    QByteArray out;
    out.reserve(length + 2);
    for (int v : {length, int(packet), int(id), 1}) {
        out.append(char(v >> 8 & 0xff));
        out.append(char(v & 0xff));
    }
    return out + payload;
}

// Copies by size, so any zero bytes inside the serialized payload are kept.
QByteArray fromStd(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

void buildSamples()
{
    // A name missing from the map, or a value that does not convert, yields 0, which the check
    // below treats as fatal.
    const auto idOf = [](const char *name) {
        return quint16(protoIdMapValue(QString::fromLatin1(name)).toUInt());
    };

    RoomResult::EnterRoomBroadcast enter;
    enter.set_userid("10086123");
    enter.set_nickname("快乐的小鱼");
    enter.set_onlinenum(1234);
    g_samples.append({idOf("RoomResult.EnterRoomBroadcast"), "RoomResult.EnterRoomBroadcast",
                      fromStd(enter.SerializeAsString())});

    RoomResult::RoomActionBroadcast action;
    action.set_roomid("1000123");
    action.set_acttype(18);
    action.set_userid("10086123");
    action.set_targetid("20077456");
    action.set_position(5);
    g_samples.append({idOf("RoomResult.RoomActionBroadcast"), "RoomResult.RoomActionBroadcast",
                      fromStd(action.SerializeAsString())});

    LiveResult::LiveRoomSendGiftBroadcast gift;
    gift.set_type(1);
    gift.set_fromuserid("10086123");
    gift.set_fromnickname("快乐的小鱼");
    gift.set_touserid("20077456");
    gift.set_tonickname("主播小雨");
    gift.set_giftid("1001");
    gift.set_giftnum(10);
    gift.set_groupnum(1);
    gift.set_income(100);
    g_samples.append({idOf("LiveResult.LiveRoomSendGiftBroadcast"), "LiveResult.LiveRoomSendGiftBroadcast",
                      fromStd(gift.SerializeAsString())});

    // A sample with id 0 would make the benchmarks measure nothing useful, so the program stops
    // here.
    for (const Sample &s : g_samples)
        if (s.id == 0) {
            std::fprintf(stderr, "no id for %s in the map\n", qPrintable(s.name));
            std::exit(1);
        }
}

// Frames cycling through the samples, up to about `bytes` bytes.
QVector<QByteArray> makeFrames(int bytes)
{
    QVector<QByteArray> frames;
    int total = 0;
    // Stops once the total reaches the target, so the last frame can overshoot it. The packet
    // number is truncated to 16 bits and wraps after 65535.
    for (int i = 0; total < bytes; ++i) {
        const Sample &s = g_samples[i % g_samples.size()];
        frames.append(serverFrame(s.id, s.payload, quint16(i)));
        total += frames.last().size();
    }
    return frames;
}

// A receiver that does what every receiver does first: look at the id and the message.
struct Counter
{
    qint64 frames = 0;
    qint64 withMessage = 0;
};

void connectCounter(YantoServerBroadCast &channel, Counter &counter)
{
    QObject::connect(&channel, &YantoServerBroadCast::sigRecvBroadCast, &channel,
                     [&counter](int id, const YProtoMsgPtr &msg) {
                         // The checks after each benchmark require both counts to equal frames
                         // times iterations.
                         counter.frames += id != 0;
                         counter.withMessage += msg && msg->isValid();
                     });
}

// Feeds the whole stream, about 10 MiB, in one call per iteration, so that reassembly handles many
// frames per read.
void BM_IngestOneRead(benchmark::State &state)
{
    const QVector<QByteArray> frames = makeFrames(10 * 1024 * 1024);
    QByteArray stream;
    for (const QByteArray &f : frames)
        stream += f;

    YantoServerBroadCast channel;
    Counter counter;
    connectCounter(channel, counter);
    for (auto _ : state)
        channel.processIncoming(stream);
    if (counter.withMessage != counter.frames || counter.frames != qint64(frames.size()) * state.iterations())
        state.SkipWithError("frames lost");
    state.SetItemsProcessed(qint64(frames.size()) * state.iterations());
    state.SetBytesProcessed(qint64(stream.size()) * state.iterations());
}
BENCHMARK(BM_IngestOneRead)->Unit(benchmark::kMillisecond);

// Feeds one frame per call, which puts per-read overhead in the measurement.
void BM_IngestFramePerRead(benchmark::State &state)
{
    const QVector<QByteArray> frames = makeFrames(1024 * 1024);
    qint64 bytes = 0;
    for (const QByteArray &f : frames)
        bytes += f.size();

    YantoServerBroadCast channel;
    Counter counter;
    connectCounter(channel, counter);
    for (auto _ : state)
        for (const QByteArray &f : frames)
            channel.processIncoming(f);
    if (counter.withMessage != counter.frames || counter.frames != qint64(frames.size()) * state.iterations())
        state.SkipWithError("frames lost");
    state.SetItemsProcessed(qint64(frames.size()) * state.iterations());
    state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(BM_IngestFramePerRead)->Unit(benchmark::kMillisecond);

// Decode only: a new dynamic message per payload, as the channel does.
void BM_DecodeDynamic(benchmark::State &state)
{
    qint64 n = 0;
    for (auto _ : state) {
        const Sample &s = g_samples[n++ % g_samples.size()];
        // Finding the type, creating the message and parsing all happen in each iteration, as they
        // do per received frame.
        auto msg = YProtoMsgPtr::create();
        msg->create(protoFileForName(s.name), s.name);
        benchmark::DoNotOptimize(msg->parse(s.payload));
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_DecodeDynamic);

// The part of the above that is not decoding: finding the type and a new message.
void BM_CreateDynamic(benchmark::State &state)
{
    qint64 n = 0;
    for (auto _ : state) {
        const Sample &s = g_samples[n++ % g_samples.size()];
        auto msg = YProtoMsgPtr::create();
        benchmark::DoNotOptimize(msg->create(protoFileForName(s.name), s.name));
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_CreateDynamic);

// Reference: the generated class, also a new message per payload.
void BM_DecodeGenerated(benchmark::State &state)
{
    qint64 n = 0;
    for (auto _ : state) {
        const Sample &s = g_samples[n++ % g_samples.size()];
        std::unique_ptr<google::protobuf::Message> msg;
        // n is already incremented, so sample index 0 gives n%3 == 1 and the EnterRoom class,
        // which matches the order in buildSamples.
        switch (n % 3) {
        case 1: msg.reset(new RoomResult::EnterRoomBroadcast); break;
        case 2: msg.reset(new RoomResult::RoomActionBroadcast); break;
        default: msg.reset(new LiveResult::LiveRoomSendGiftBroadcast); break;
        }
        benchmark::DoNotOptimize(msg->ParseFromArray(s.payload.constData(), s.payload.size()));
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_DecodeGenerated);

class SilentDialogs final : public YDialogHandler
{
public:
    // Returns the default answer so that no dialog can block setup.
    int show(const YDialogRequest &request) override { return request.defaultButton; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SilentDialogs dialogs;
    setDialogHandler(&dialogs);
    // The client's own runnable tree: protoFiles/ and Config/Protokey.json.
    if (!QDir::setCurrent(QStringLiteral(YANTO_BENCH_DEPLOY_DIR)) || !setUpDefinitions()
        || !loadProtoIdMap(QStringLiteral("Config/Protokey.json"))) {
        std::fprintf(stderr, "cannot set up definitions in %s\n", YANTO_BENCH_DEPLOY_DIR);
        return 1;
    }
    // Run after the definitions and the id map are loaded, since sample ids and dynamic types
    // depend on both.
    buildSamples();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
