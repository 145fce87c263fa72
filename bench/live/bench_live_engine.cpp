// The engine with a 1,000-member room: the member chain (three requests on loopback and
// the model filled), and the cost per broadcast of the enter, leave and room-action
// dispatch with that member model.
#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YHttpComm.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"
#include "YReturnStatus.h"
#include "YSimWire.h"
#include "YTestPeers.h"
#include "YUserInfo.h"
#include "YantoServerComm.h"

#include "LiveRoomResp.pb.h"
#include "MyCmd.pb.h"
#include "MyResp.pb.h"
#include "RoomResp.pb.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int Members = 1000;
const QString Room = QStringLiteral("LP10010001");

// Ids 30000000 to 30000999 for i from 0 to 999; the server, fillModel and the broadcasts all use
// them, so leave broadcasts name rows that exist in the model.
QString memberId(int i)
{
    return QString::number(30000000 + i);
}

// Answers the three requests of the member chain for a room of `Members` users.
class MemberServer
{
public:
    // Fixed answers are keyed by request proto id and hold the response proto id with its
    // serialized payload: the online count reports Members and the member list carries every
    // memberId.
    MemberServer()
    {
        RoomResp::getOnlinesResp onlines;
        onlines.add_datas(Members);
        m_answers.insert(protoIdForName("RoomCmd.getOnlines"),
                         {quint16(protoIdForName("RoomResp.getOnlinesResp")),
                          QByteArray::fromStdString(onlines.SerializeAsString())});
        LiveRoomResp::getOnlineMembersResp members;
        for (int i = 0; i < Members; ++i)
            members.add_members()->set_memberid(memberId(i).toStdString());
        m_answers.insert(protoIdForName("LiveRoomCmd.getOnlineMembers"),
                         {quint16(protoIdForName("LiveRoomResp.getOnlineMembersResp")),
                          QByteArray::fromStdString(members.SerializeAsString())});

        m_peer.listen();
        // Every request is answered; one whose proto id is neither getUserOptList nor a key of
        // m_answers gets the default pair, a response id of 0 with an empty payload.
        m_peer.setHandler([this](const YTestHttpRequest &request, YTestHttpAnswer *answer) {
            YSimWire::ClientPacket packet;
            YSimWire::parseRequestBody(request.body, &packet);
            if (packet.protoId == protoIdForName("MyCmd.getUserOptList")) {
                // Built per request from the ids asked for, as a server would.
                MyCmd::getUserOptList ask;
                ask.ParseFromString(packet.payload.toStdString());
                MyResp::getUserOptListResp list;
                for (const std::string &id : ask.userids()) {
                    MyResp::UserOpt *opt = list.add_list();
                    opt->set_userid(id);
                    opt->set_nickname("%E8%A7%82%E4%BC%97" + id);
                    opt->set_logotime(3);
                    opt->set_sex(1);
                    opt->set_viplv(2);
                    opt->set_funlevel(5);
                    opt->set_livelevel(7);
                    opt->set_stampid(0);
                }
                // The request's packet number goes back in the answer, as it does for the fixed
                // answers below.
                answer->body = YSimWire::responseBody(packet.packetNumber,
                                                      quint16(protoIdForName("MyResp.getUserOptListResp")),
                                                      1, QByteArray::fromStdString(list.SerializeAsString()));
                return true;
            }
            const auto canned = m_answers.value(packet.protoId);
            answer->body = YSimWire::responseBody(packet.packetNumber, canned.first, 1, canned.second);
            return true;
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/yanto").arg(m_peer.port()); }

private:
    YTestHttpPeer m_peer;
    QHash<int, QPair<quint16, QByteArray>> m_answers;
};

MemberServer *g_server = nullptr;

// Discards every message, so logging does not enter the timings.
void quietLog(QtMsgType, const QMessageLogContext &, const QString &) {}

// Rebuilds the room with the ids the server would report, without any request, so the dispatch
// benchmarks start from a full model of Members rows.
void fillModel(YLiveMgr *engine)
{
    YLiveMgrTestPeer::state(engine).memberModel.clear();
    for (int i = 0; i < Members; ++i) {
        auto *user = new YUserInfo;
        user->setUserId(memberId(i));
        user->setNikeName(QStringLiteral("观众%1").arg(i));
        YLiveMgrTestPeer::state(engine).memberModel.addUser(user);
    }
}

void BM_RefreshOnlineMembers(benchmark::State &state)
{
    // The same engine instance serves every benchmark; each one sets the room id and kind it needs
    // before use.
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = Room;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    for (auto _ : state) {
        // The clear is outside the timing, so each timed pass starts from an empty model and must
        // fill all Members rows.
        state.PauseTiming();
        YLiveMgrTestPeer::state(engine).memberModel.clear();
        state.ResumeTiming();
        bool ok = false;
        // wait blocks until the chain settles; ok is set only by the continuation, so a chain that
        // fails without running it ends the run with an error.
        engine->refreshOnlineMembers().then([&ok]() { ok = true; }).wait();
        if (!ok || engine->m_memberModel.rowCount() != Members) {
            state.SkipWithError("member chain failed");
            break;
        }
    }
    state.counters["members"] = Members;
}
// Real time, so the time spent waiting on the loopback server counts.
BENCHMARK(BM_RefreshOnlineMembers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds a message of the named type with the fields that fill sets; the name also picks the
// definition file through protoFileForName.
YProtoMsgPtr broadcast(const char *name, const std::function<void(YProtoMsg &)> &fill)
{
    YProtoMsgPtr msg(new YProtoMsg);
    msg->create(protoFileForName(QLatin1String(name)), QLatin1String(name));
    fill(*msg);
    return msg;
}

// Members leaving one after the other in a scattered order, so the model's row look-up
// walks half of it on average; the room is refilled (untimed) when it is empty.
void BM_DispatchLeave(benchmark::State &state)
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = Room;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    const int leaveId = protoIdForName("RoomResult.LeaveRoomBroadcast");
    QVector<YProtoMsgPtr> leaves;
    // i = 0, 1, 2, 3 give members 0, 617, 234 and 851, which scatters the order.
    for (int i = 0; i < Members; ++i) {
        const int member = (i * 617) % Members; // 617 is prime to 1000: every member once
        leaves.append(broadcast("RoomResult.LeaveRoomBroadcast",
                                [member](YProtoMsg &m) { m.setString(QStringLiteral("userId"), memberId(member)); }));
    }
    fillModel(engine);
    int next = 0;
    for (auto _ : state) {
        engine->sltRecvBroadCast(leaveId, leaves.at(next));
        // After Members leaves the model is empty, so a further leave would find no row.
        if (++next == Members) {
            state.PauseTiming();
            // Runs the deferred deletions queued during the round before refilling, with the timer
            // paused, so they are neither timed nor left to pile up.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            fillModel(engine);
            next = 0;
            state.ResumeTiming();
        }
    }
    // One broadcast per iteration, so the items rate is broadcasts per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchLeave)->UseRealTime();

void BM_DispatchMixed(benchmark::State &state)
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = Room;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    fillModel(engine);
    const int enterId = protoIdForName("RoomResult.EnterRoomBroadcast");
    const int leaveId = protoIdForName("RoomResult.LeaveRoomBroadcast");
    const int actionId = protoIdForName("RoomResult.RoomActionBroadcast");
    // Broadcasts whose handling stays inside the engine (no follow-up request): an
    // excluded user entering, a stranger leaving, mic notices and live open/close of
    // this room, and actions of another room.
    QVector<QPair<int, YProtoMsgPtr>> mix;
    mix.append({enterId, broadcast("RoomResult.EnterRoomBroadcast",
                                   [](YProtoMsg &m) { m.setString(QStringLiteral("userId"), "20000000"); })});
    mix.append({leaveId, broadcast("RoomResult.LeaveRoomBroadcast",
                                   [](YProtoMsg &m) { m.setString(QStringLiteral("userId"), "99999999"); })});
    for (int act : {20, 34, 31, 32, 35}) {
        mix.append({actionId, broadcast("RoomResult.RoomActionBroadcast", [act](YProtoMsg &m) {
                        m.setString(QStringLiteral("roomId"), Room);
                        m.setInt32(QStringLiteral("actType"), act);
                        m.setString(QStringLiteral("targetId"), memberId(act));
                    })});
    }
    mix.append({actionId, broadcast("RoomResult.RoomActionBroadcast", [](YProtoMsg &m) {
                    m.setString(QStringLiteral("roomId"), "LP10010002");
                    m.setInt32(QStringLiteral("actType"), 7);
                })});
    int next = 0;
    // The eight broadcasts are replayed in turn, so each one weighs equally in the average.
    for (auto _ : state) {
        const auto &item = mix.at(next);
        engine->sltRecvBroadCast(item.first, item.second);
        next = (next + 1) % mix.size();
    }
    state.SetItemsProcessed(state.iterations());
    // Reported after the run, so any change in membership made by the mix shows against Members.
    state.counters["members"] = engine->m_memberModel.rowCount();
}
BENCHMARK(BM_DispatchMixed)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Relative paths such as Config/Protokey.json then resolve in the deploy directory.
    QDir::setCurrent(QStringLiteral(YANTO_BENCH_DEPLOY_DIR));
    if (!setUpDefinitions() || !loadProtoIdMap(QStringLiteral("Config/Protokey.json"))) {
        std::fprintf(stderr, "run a build of yanto_catalogue first: no definitions in %s\n",
                     YANTO_BENCH_DEPLOY_DIR);
        return 1;
    }
    // Silences logging from here on; the config values below are set in code, not loaded from
    // GlobalConfig.json.
    qInstallMessageHandler(&quietLog);
    YGlobalConfig::instance()->setValue(QStringLiteral("userid"), QStringLiteral("10010001"));
    YGlobalConfig::instance()->setValue(QStringLiteral("defautLogo"), QStringLiteral("skin/default_logo.png"));
    // On main's stack, so it outlives every benchmark and is destroyed only after YLiveMgr is
    // dropped.
    MemberServer server;
    g_server = &server;
    // Points YantoServerComm at the loopback server before any benchmark sends a request.
    YantoServerComm::instance()->setUrl(server.url());

    // Initialize takes the benchmark library's own flags out of argc and argv before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Dropped while app still exists, as the singleton rule requires: no instance may outlive the
    // application object.
    YLiveMgr::destroyInstance();
    return 0;
}
