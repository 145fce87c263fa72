// Two SDK clients signed in with the simulator's logon signatures meet in a
// room through yanto-sim's live relay.

#include "SimTestClient.h"
#include "YGoertzel.h"
#include "YLiveMedia.h"
#include "YSimServer.h"
#include "support/LiveSdkProbe.h"

#include <QDateTime>
#include <QTest>

#include "LiveRoomCmd.pb.h"
#include "RoomCmd.pb.h"
#include "UserResp.pb.h"

// Tests the simulator's live relay end to end with two SDK clients at a time. Each client signs in
// over HTTP to get its SDK signature, logs in to the relay, and creates the SDK room only after
// the business server has put it in that room. One YSimServer is started in initTestCase and
// shared by every test, and the tests reuse demo accounts, so a later test may find an account
// already in room 30011. The tests cover chat with forged and expired logins, publish and end-room
// controls, moderation over HTTP, and media recorded through SeenVideo and HeardTone.
class TestSimLive : public QObject
{
    Q_OBJECT

private:
    // Started once and not restarted between test functions, so room entries made by one test are
    // still there in the next.
    YSimServer m_sim;

    // The relay is a plain WebSocket on loopback at whatever live port the simulator was given.
    QUrl relayUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_sim.ports().live)); }

    // Signs in through the business server; returns the user id and the SDK signature.
    QPair<QString, QString> signIn(SimHttpClient &client, const char *account, const char *password)
    {
        // The logon answer carries the SDK signature in its tlssig field.
        SimAnswer logon;
        const QString userId = client.signIn(account, password, nullptr, &logon);
        UserResp::logonResp resp;
        // A failed sign-in and an undecodable answer both give an empty pair, so callers need only
        // one isEmpty check on the signature.
        if (userId.isEmpty() || !logon.as(&resp))
            return {};
        return {userId, QString::fromStdString(resp.tlssig())};
    }

private slots:
    void initTestCase()
    {
        YSimConfig config;
        // Port 0 for every listener lets the system pick free ports; the real numbers are read
        // back through ports().
        config.businessPort = config.resourcePort = config.broadcastPort = config.controlPort = config.livePort = 0;
        config.protoKeyPath = QStringLiteral(YANTO_SIM_PROTOKEY_FILE);
        config.logRequests = false;
        QString error;
        QVERIFY2(m_sim.start(config, &error), qPrintable(error));
        // A live port of 0 here would mean the relay never bound, and relayUrl would be useless.
        QVERIFY(m_sim.ports().live != 0);
    }

    void chatThroughTheSimulator()
    {
        SimHttpClient httpA(m_sim.ports().business), httpB(m_sim.ports().business);
        // The two signatures are crossed below: B's signature sent with A's id counts as forged.
        const auto [userA, sigA] = signIn(httpA, "anchor02", "anchor456");
        const auto [userB, sigB] = signIn(httpB, "viewer03", "viewer123");
        QVERIFY(!sigA.isEmpty() && !sigB.isEmpty());

        LiveSdkClient a(relayUrl()), b(relayUrl());
        // Forged and expired signatures fail; the logon's own succeeds.
        a.login(userA, sigB);
        // A forged signature and an expired one both come back as login:err:8004.
        QTRY_VERIFY(a.probe.has("login:err:8004"));
        // A signature issued a minute in the past is refused as expired.
        const qint64 past = QDateTime::currentSecsSinceEpoch() - 60;
        a.login(userA, m_sim.issueLiveSignature(userA, past));
        // Waiting until both events have arrived keeps the second refusal from landing after
        // takeEvents has drained the list.
        QTRY_COMPARE(a.probe.eventCount(), 2);
        QCOMPARE(a.probe.takeEvents(), (QStringList{"login:err:8004", "login:err:8004"}));
        a.login(userA, sigA);
        b.login(userB, sigB);
        QTRY_VERIFY(a.probe.has("login:ok") && b.probe.has("login:ok"));

        // The SDK room follows the business server's room.
        a.createRoom("30011", "LivePcAnchor");
        // Until the business server has put A in room 30011, the relay refuses the SDK room with
        // 8011.
        QTRY_VERIFY(a.probe.has("room:err:8011"));
        RoomCmd::enter enter;
        enter.set_roomid("30011");
        QCOMPARE(int(httpA.post("RoomCmd.enter", enter).state), 1);
        QCOMPARE(int(httpB.post("RoomCmd.enter", enter).state), 1);
        a.createRoom("30011", "LivePcAnchor");
        b.createRoom("30011", "livePcUser");
        QTRY_VERIFY(a.probe.has("room:ok") && b.probe.has("room:ok"));
        // The relay's member list now holds both users.
        QCOMPARE(m_sim.liveRoomMembers("30011").size(), 2);

        a.sendText("大家好");
        b.sendText("hi");
        // Each side waits for exactly one chat, the message the other side sent.
        QTRY_COMPARE(b.probe.chatCount(), 1);
        QTRY_COMPARE(a.probe.chatCount(), 1);
        const LiveSdkProbe::Chat toB = b.probe.takeChats().first();
        QCOMPARE(toB.sender, userA);
        // The first element's payload must be the UTF-8 bytes of the text, so non-ASCII text has
        // to pass through unchanged.
        QCOMPARE(toB.elems.value(0).second, QStringLiteral("大家好").toUtf8());
        // The chat carries a server time in seconds since the epoch; 60 s of slack allows for slow
        // runs.
        QVERIFY(qAbs(toB.time - QDateTime::currentSecsSinceEpoch()) < 60);
        QCOMPARE(a.probe.takeChats().first().sender, userB);

        // The simulator's controls reach the relay; a viewer may not publish.
        const QUrl publish(QStringLiteral("http://127.0.0.1:%1/control/live-publish").arg(m_sim.ports().control));
        // B entered as livePcUser, so the control endpoint refuses to publish for it with HTTP
        // 400; A as LivePcAnchor gets 200.
        QCOMPARE(simPostJson(httpA.network(), publish, "{\"userId\":\"" + userB.toUtf8() + "\",\"camera\":true}")
                     .httpStatus, 400);
        QCOMPARE(simPostJson(httpA.network(), publish, "{\"userId\":\"" + userA.toUtf8() + "\",\"camera\":true}")
                     .httpStatus, 200);
        QTRY_COMPARE(b.probe.statusCount(), 1);
        QVERIFY(m_sim.setLivePublishing(userA, false));
        QTRY_COMPARE(b.probe.statusCount(), 2);
        // Switching publishing on and then off reaches B as two status events that name A, in that
        // order.
        QCOMPARE(b.probe.takeStatuses(), (QList<QPair<int, QStringList>>{{3, {userA}}, {4, {userA}}}));
        // Ending the live room for B alone disconnects B and leaves A in the room.
        QVERIFY(m_sim.endLiveRoom(userB, ilive::ERR_ROOM_ENDED, "kicked"));
        QTRY_COMPARE(b.probe.disconnectCount(), 1);
        QCOMPARE(m_sim.liveRoomMembers("30011"), QStringList{userA});
    }


    // The room's moderation reaches the relay: a muted member's chat is refused,
    // a kicked member loses the SDK room.
    void moderationReachesTheRelay()
    {
        SimHttpClient httpA(m_sim.ports().business), httpV(m_sim.ports().business);
        const auto [userA, sigA] = signIn(httpA, "anchor01", "anchor123");
        const auto [userV, sigV] = signIn(httpV, "viewer04", "viewer123");
        QVERIFY(!sigA.isEmpty() && !sigV.isEmpty());
        // The id that openLiveRoom gives anchor01's own room, as the rooms tests also show.
        const QString own = QStringLiteral("LP10010001");
        LiveRoomCmd::openLiveRoom open;
        open.set_name("moderation");
        QCOMPARE(int(httpA.post("LiveRoomCmd.openLiveRoom", open).state), 1);
        RoomCmd::enter enter;
        enter.set_roomid(own.toStdString());
        for (SimHttpClient *http : {&httpA, &httpV}) {
            const int state = int(http->post("RoomCmd.enter", enter).state);
            // 52 is accepted alongside 1 because an earlier test may have left the account in the
            // room.
            QVERIFY2(state == 1 || state == 52, qPrintable(QString::number(state)));
        }
        LiveSdkClient a(relayUrl()), v(relayUrl());
        a.login(userA, sigA);
        v.login(userV, sigV);
        QTRY_VERIFY(a.probe.has("login:ok") && v.probe.has("login:ok"));
        a.createRoom(own, "LivePcAnchor", ilive::AUTH_BITS_ALL, 10010001);
        v.createRoom(own, "livePcUser", ilive::AUTH_BITS_ALL, 10010001);
        QTRY_VERIFY(a.probe.has("room:ok") && v.probe.has("room:ok"));

        LiveRoomCmd::forbidMsg forbid;
        forbid.set_userid(userV.toStdString());
        forbid.set_roomid(own.toStdString());
        forbid.set_flag(true);
        // The mute is set over HTTP by the anchor; the relay must apply it to the SDK room.
        QCOMPARE(int(httpA.post("LiveRoomCmd.forbidMsg", forbid).state), 1);
        v.sendText("muted?");
        // The relay refuses the muted member's send with ERR_MUTED, which shows up as an event on
        // the sender's side.
        QTRY_VERIFY(v.probe.has("send:err:" + QString::number(ilive::ERR_MUTED)));
        forbid.set_flag(false);
        QCOMPARE(int(httpA.post("LiveRoomCmd.forbidMsg", forbid).state), 1);
        v.sendText("back");
        // Only the text sent after unmuting reaches the anchor, so its chat count reaches 1.
        QTRY_COMPARE(a.probe.chatCount(), 1);

        RoomCmd::action kick;
        kick.set_roomid(own.toStdString());
        // Action 18 with 5 is the same kick the rooms tests use for five minutes.
        kick.set_acttype(18);
        kick.set_targetid(userV.toStdString());
        kick.set_position(5);
        QCOMPARE(int(httpA.post("RoomCmd.action", kick).state), 1);
        // The kick over HTTP must drop the viewer's SDK connection, leaving only the anchor.
        QTRY_COMPARE(v.probe.disconnectCount(), 1);
        QCOMPARE(m_sim.liveRoomMembers(own), QStringList{userA});
    }

    void mediaThroughTheSimulator();
};

namespace {

// Frames per sender seen by one client's room-members callback.
struct SeenVideo
{
    // Guards both maps, since onFrame is called by the SDK while the test reads the counts.
    QMutex mutex;
    QHash<QString, int> frames;
    QHash<QString, QSize> sizes;

    // Static so it fits the SDK's plain function-pointer callback; data is the SeenVideo that was
    // registered with it.
    static void onFrame(const ilive::LiveVideoFrame *frame, void *data)
    {
        auto *seen = static_cast<SeenVideo *>(data);
        QMutexLocker lock(&seen->mutex);
        const QString id = QString::fromUtf8(frame->identifier.c_str());
        seen->frames[id] += 1;
        // Only the size of the latest frame per sender is kept.
        seen->sizes[id] = QSize(int(frame->desc.width), int(frame->desc.height));
    }
    int count(const QString &id)
    {
        QMutexLocker lock(&mutex);
        // A sender with no frames yet counts as 0.
        return frames.value(id);
    }
};

// Share of 440 Hz in the last 200 ms of sound heard from one speaker.
struct HeardTone
{
    QMutex mutex;
    // Every sample heard per speaker, appended by the audio tap that mediaThroughTheSimulator
    // installs.
    QHash<QString, YAudioFrame> pcm;

    double share(const QString &speaker)
    {
        QMutexLocker lock(&mutex);
        const YAudioFrame &all = pcm[speaker];
        // With fewer than 9600 samples the result is 0, so a waiting check against 0.8 keeps
        // waiting until enough sound has arrived.
        if (all.size() < 9600)
            return 0.0;
        // Only the newest 9600 samples are measured, so quiet at the start of the stream does not
        // pull the share down.
        return yToneShare(all.data() + all.size() - 9600, 9600, 440.0, YAudioFormat::kSampleRate);
    }
};

} // namespace

// Two anchors each open the test camera and microphone; each side must see the other's video and
// hear the other's 440 Hz tone.
void TestSimLive::mediaThroughTheSimulator()
{
    SimHttpClient httpA(m_sim.ports().business), httpB(m_sim.ports().business);
    const auto [userA, sigA] = signIn(httpA, "anchor01", "anchor123");
    const auto [userB, sigB] = signIn(httpB, "anchor02", "anchor456");
    QVERIFY(!sigA.isEmpty() && !sigB.isEmpty());
    RoomCmd::enter enter;
    enter.set_roomid("30011");
    // The chat case may have left them in the room already (52): both mean "in".
    for (SimHttpClient *http : {&httpA, &httpB}) {
        const int state = int(http->post("RoomCmd.enter", enter).state);
        QVERIFY2(state == 1 || state == 52, qPrintable(QString::number(state)));
    }

    LiveSdkClient a(relayUrl()), b(relayUrl());
    // These recorders are declared after a and b, so they are destroyed first; that is why the
    // SDKs are reset before the function returns.
    SeenVideo videoAtA, videoAtB;
    HeardTone toneAtA, toneAtB;
    // Each client is paired with the video and audio recorders that receive its callbacks.
    const QList<QPair<LiveSdkClient *, QPair<SeenVideo *, HeardTone *>>> sides{{&a, {&videoAtA, &toneAtA}},
                                                                               {&b, {&videoAtB, &toneAtB}}};
    for (const auto &side : sides) {
        // Recorders are attached before login so none of the first frames are missed.
        side.first->sdk->setVideoCallback2(&SeenVideo::onFrame, side.second.first);
        HeardTone *heard = side.second.second;
        side.first->sdk->runMedia([heard](YLiveMedia *media) {
            // The tap appends each frame to that speaker's buffer under the recorder's lock, the
            // same lock share takes.
            media->setAudioTap([heard](const QString &speaker, const YAudioFrame &frame) {
                QMutexLocker lock(&heard->mutex);
                YAudioFrame &all = heard->pcm[speaker];
                all.insert(all.end(), frame.begin(), frame.end());
            });
            return 0;
        });
    }
    a.login(userA, sigA);
    b.login(userB, sigB);
    QTRY_VERIFY(a.probe.has("login:ok") && b.probe.has("login:ok"));
    a.createRoom("30011", "LivePcAnchor");
    // Both join as LivePcAnchor, since a livePcUser may not publish.
    b.createRoom("30011", "LivePcAnchor");
    QTRY_VERIFY(a.probe.has("room:ok") && b.probe.has("room:ok"));
    for (LiveSdkClient *client : {&a, &b}) {
        QCOMPARE(client->sdk->openCamera("yanto-test-pattern"), int(ilive::NO_ERR));
        QCOMPARE(client->sdk->openMic("yanto-test-tone"), int(ilive::NO_ERR));
    }
    // More than 10 frames each way shows a running stream, not a single frame.
    QTRY_VERIFY(videoAtB.count(userA) > 10 && videoAtA.count(userB) > 10);
    QCOMPARE(videoAtB.sizes.value(userA), QSize(640, 360));
    // A share above 0.8 means the newest sound from each speaker is mostly the 440 Hz tone.
    QTRY_VERIFY(toneAtB.share(userA) > 0.8 && toneAtA.share(userB) > 0.8);
    // The SDK calls into the recorders until it is gone.
    a.sdk.reset();
    b.sdk.reset();
}

QTEST_GUILESS_MAIN(TestSimLive)
#include "tst_simlive.moc"
