// Several SDK objects in one process against an in-process live relay.

#include "support/LiveSdkProbe.h"

#include "YLiveDevices.h"
#include "YLiveRelay.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One counter per client, bumped by the force-offline callback and read with load() while QTRY
// waits.
std::atomic<int> g_forceOffline[2];
// Each instantiation is a separate plain function that bumps its own slot, so the test can tell
// which client was forced offline.
template <int N>
void forceOffline()
{
    ++g_forceOffline[N];
}

// Builds n copies of c. n of 0 gives an empty array, used for the row with no elements.
QByteArray repeated(char c, int n)
{
    return QByteArray(n, c);
}

} // namespace

// Waits for as many callbacks as expected, then compares them.
#define EXPECT_EVENTS(probe, list)                                                                                   \
    do {                                                                                                             \
        const QStringList want_ = list;                                                                              \
        QTRY_COMPARE((probe).eventCount(), want_.size());                                                            \
        QCOMPARE((probe).takeEvents(), want_);                                                                       \
    } while (false)
// Like EXPECT_EVENTS, but for status callbacks given as a code and a list of user ids. It waits
// until the count matches, then takes the statuses so that the next expectation starts from empty.
#define EXPECT_STATUSES(probe, list)                                                                                 \
    do {                                                                                                             \
        const QList<QPair<int, QStringList>> want_ = list;                                                           \
        QTRY_COMPARE((probe).statusCount(), want_.size());                                                           \
        QCOMPARE((probe).takeStatuses(), want_);                                                                     \
    } while (false)

// init gives every test function a fresh relay on a free port, and cleanup destroys it. The
// relay's hooks read this object's sets and flag, so a test changes the relay's decisions by
// editing them.
class TestLiveSdk : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<YLiveRelay> m_relay;
    // Rooms the platform has let each user into. createRoom succeeds only for pairs listed here.
    QSet<QString> m_entered;  // "user/room"
    QSet<QString> m_muted;    // "user/room"
    // When true, verifySignature refuses every signature, even a correct one.
    bool m_refuseSignatures = false;

    // The port is the one the relay actually bound, since config.port is 0.
    QUrl relayUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_relay->port())); }
    // The only signature verifySignature accepts for a user, for example "sig-1001" for 1001.
    static QString sigOf(const QString &userId) { return QStringLiteral("sig-") + userId; }

    // The default budgets are used by most tests. slowMemberIsDisconnectedOthersGetEverything
    // restarts the relay with much smaller ones.
    void startRelay(qint64 socketBudget = 256 * 1024, qint64 queueLimit = 4 * 1024 * 1024)
    {
        YLiveRelayHooks hooks;
        // The hooks capture this, so the relay must not outlive the test object; cleanup resets it
        // after each test.
        hooks.verifySignature = [this](const QString &userId, const QString &sig) {
            return !m_refuseSignatures && sig == sigOf(userId);
        };
        hooks.hasEnteredRoom = [this](const QString &u, const QString &r) { return m_entered.contains(u + '/' + r); };
        hooks.isMuted = [this](const QString &u, const QString &r) { return m_muted.contains(u + '/' + r); };
        // A fixed clock, so a chat's time can be compared exactly.
        hooks.nowSecs = [] { return qint64(1700000000); };
        m_relay = std::make_unique<YLiveRelay>(hooks);
        YLiveRelayConfig config;
        config.port = 0;
        config.socketBudgetBytes = socketBudget;
        config.queueLimitBytes = queueLimit;
        QString error;
        QVERIFY2(m_relay->start(config, &error), qPrintable(error));
    }

    // Signs in and joins room; every step must succeed.
    void join(LiveSdkClient &client, const QString &userId, const QString &roomId, const char *role)
    {
        // The pair is inserted before createRoom, without which the room is refused with 8011, as
        // roomNeedsTheBusinessEnter shows.
        m_entered.insert(userId + '/' + roomId);
        client.login(userId, sigOf(userId));
        QTRY_VERIFY(client.probe.has("login:ok"));
        client.createRoom(roomId, role);
        QTRY_VERIFY(client.probe.has("room:ok"));
        // Drops the login and room events, so that later expectations see only what follows.
        client.probe.takeEvents();
    }

    // Waits until `to` has received a message from `from`: everything the relay
    // sent to `to` before it has arrived too.
    void barrier(LiveSdkClient &from, LiveSdkClient &to)
    {
        // The counter is static, so marks stay unique across test functions and rows.
        static int serial = 0;
        const QByteArray mark = "barrier " + QByteArray::number(++serial);
        from.sendText(mark);
        QTRY_VERIFY(to.probe.hasChat(mark));
        // Also waits for the sender's own send:ok and clears it, so the barrier leaves no extra
        // event behind.
        QTRY_VERIFY(from.probe.has("send:ok"));
        from.probe.takeEvents();
    }

private slots:
    void init()
    {
        m_entered.clear();
        m_muted.clear();
        m_refuseSignatures = false;
        startRelay();
    }
    void cleanup() { m_relay.reset(); }

    void signIn_data()
    {
        QTest::addColumn<bool>("inited");
        QTest::addColumn<QString>("sig");
        QTest::addColumn<bool>("relayUp");
        QTest::addColumn<QString>("expected");
        // The forged row signs in as 1001 with "sig-1002", which is the signature of another user.
        QTest::newRow("good signature") << true << sigOf("1001") << true << "login:ok";
        QTest::newRow("forged signature") << true << QStringLiteral("sig-1002") << true << "login:err:8004";
        QTest::newRow("not initialised") << false << sigOf("1001") << true << "login:err:8002";
        QTest::newRow("relay down") << true << sigOf("1001") << false << "login:err:8050";
    }
    void signIn()
    {
        QFETCH(bool, inited);
        QFETCH(QString, sig);
        QFETCH(bool, relayUp);
        QFETCH(QString, expected);
        // The URL is taken before the relay stops, so the client dials a closed port and gets
        // 8050.
        const QUrl url = relayUrl();
        if (!relayUp)
            m_relay->stop();
        LiveSdkClient client(url);
        if (!inited)
            client.sdk->release(nullptr, nullptr, nullptr);
        client.login(QStringLiteral("1001"), sig);
        EXPECT_EVENTS(client.probe, QStringList{expected});
        QCOMPARE(client.sdk->isLogin(), expected == QLatin1String("login:ok"));
        // Every callback came from the SDK's thread, none from the caller's.
        QCOMPARE(client.probe.threads, QSet<QThread *>{client.sdk->networkThread()});
        if (relayUp)
            QTRY_COMPARE(m_relay->signedInCount(), expected == QLatin1String("login:ok") ? 1 : 0);
    }

    void logoutEndsTheSession()
    {
        LiveSdkClient client(relayUrl());
        join(client, "1001", "700", "LivePcAnchor");
        client.sdk->logout(PROBE_OK("logout"), PROBE_ERR("logout"), &client.probe);
        EXPECT_EVENTS(client.probe, QStringList{"logout:ok"});
        QVERIFY(!client.sdk->isLogin());
        QTRY_COMPARE(m_relay->signedInCount(), 0);
        // Signing out also takes the user out of the room.
        QVERIFY(m_relay->roomMembers("700").isEmpty());
        // Leaving by sign-out is not a lost room.
        QCOMPARE(client.probe.disconnectCount(), 0);
        client.sdk->logout(PROBE_OK("logout"), PROBE_ERR("logout"), &client.probe);
        // A second logout fails with 8003, the same code given to createRoom before any sign-in.
        EXPECT_EVENTS(client.probe, QStringList{"logout:err:8003"});
    }

    void secondSignInForcesTheFirstOffline()
    {
        // The counters are globals, so they are reset at the start of the test.
        g_forceOffline[0] = g_forceOffline[1] = 0;
        LiveSdkClient first(relayUrl()), second(relayUrl());
        first.sdk->setForceOfflineCallback(&forceOffline<0>);
        second.sdk->setForceOfflineCallback(&forceOffline<1>);
        join(first, "1001", "700", "LivePcAnchor");
        second.login("1001", sigOf("1001"));
        QTRY_VERIFY(second.probe.has("login:ok"));
        // Only the first client is told it was forced offline; the second client's callback stays
        // at zero.
        QTRY_COMPARE(g_forceOffline[0].load(), 1);
        QCOMPARE(g_forceOffline[1].load(), 0);
        QTRY_VERIFY(!first.sdk->isLogin());
        QVERIFY(second.sdk->isLogin());
        QTRY_COMPARE(first.probe.disconnectCount(), 1);
        // The first client also loses its room, with ERR_FORCE_OFFLINE as the reason, and room 700
        // ends up empty.
        QCOMPARE(first.probe.disconnects.first().first, int(ilive::ERR_FORCE_OFFLINE));
        QTRY_COMPARE(m_relay->signedInCount(), 1);
        QVERIFY(m_relay->roomMembers("700").isEmpty());
    }

    void roomNeedsTheBusinessEnter()
    {
        LiveSdkClient client(relayUrl());
        client.login("1001", sigOf("1001"));
        QTRY_VERIFY(client.probe.has("login:ok"));
        client.probe.takeEvents();

        // Quitting with no room fails with 8024.
        client.quitRoom();
        EXPECT_EVENTS(client.probe, QStringList{"quit:err:8024"});
        client.createRoom("700", "LivePcAnchor");
        EXPECT_EVENTS(client.probe, QStringList{"room:err:8011"});

        m_entered.insert("1001/700");
        client.createRoom("700", "LivePcAnchor");
        EXPECT_EVENTS(client.probe, QStringList{"room:ok"});
        QCOMPARE(m_relay->roomMembers("700"), QStringList{"1001"});
        client.createRoom("700", "LivePcAnchor");
        // Creating the room again while already in it fails with 8010.
        EXPECT_EVENTS(client.probe, QStringList{"room:err:8010"});

        client.quitRoom();
        EXPECT_EVENTS(client.probe, QStringList{"quit:ok"});
        QVERIFY(m_relay->roomMembers("700").isEmpty());
        client.quitRoom();
        EXPECT_EVENTS(client.probe, QStringList{"quit:err:8024"});
    }

    void roomOperationsNeedSignIn()
    {
        LiveSdkClient client(relayUrl());
        client.createRoom("700", "LivePcAnchor");
        client.changeRole("livePcUser");
        client.sendText("hello");
        // The results arrive in call order. A room request before sign-in gets 8003, while role
        // and send get 8024.
        EXPECT_EVENTS(client.probe, (QStringList{"room:err:8003", "role:err:8024", "send:err:8024"}));
    }

    void chatReachesEveryOtherMemberInOrder()
    {
        LiveSdkClient a(relayUrl()), b(relayUrl()), c(relayUrl()), outsider(relayUrl());
        join(a, "1001", "700", "LivePcAnchor");
        join(b, "1002", "700", "livePcUser");
        join(c, "1003", "700", "livePcUser");
        join(outsider, "1004", "701", "livePcUser");

        // Text and custom elements, bytes exactly as sent (custom data need not be text).
        const QByteArray text = QStringLiteral("你好 [/////整蛊菜单/////]=== 🙂").toUtf8();
        // The literal holds an embedded NUL and 0xff. The size comes from sizeof minus the
        // terminator, because a plain char-pointer constructor would stop at the NUL.
        static const char kCustom[] = "{\"text\":\"hi\",\"userId\":\"1001\"}\0\xff\x01";
        const QByteArray custom(kCustom, int(sizeof kCustom) - 1);
        ilive::Message mixed;
        mixed.addElem(new ilive::MessageTextElem(ilive::String(text.constData(), size_t(text.size()))));
        mixed.addElem(new ilive::MessageCustomElem(ilive::String(custom.constData(), size_t(custom.size()))));
        a.send(mixed);
        constexpr int kLines = 50;
        for (int i = 0; i < kLines; ++i)
            a.sendText(QByteArray::number(i));

        for (LiveSdkClient *member : {&b, &c}) {
            // Each member receives 51 chats: the mixed message followed by the 50 numbered lines.
            QTRY_COMPARE(member->probe.chatCount(), kLines + 1);
            const QList<LiveSdkProbe::Chat> chats = member->probe.takeChats();
            QCOMPARE(chats[0].sender, QStringLiteral("1001"));
            QCOMPARE(chats[0].time, qint64(1700000000));
            // In the probe's pairs, the element types are 0 for text and 1 for custom, and the
            // bytes must come through unchanged.
            QCOMPARE(chats[0].elems, (QList<QPair<int, QByteArray>>{{0, text}, {1, custom}}));
            for (int i = 0; i < kLines; ++i)
                QCOMPARE(chats[i + 1].elems.value(0).second, QByteArray::number(i));
            QVERIFY(!member->probe.threads.contains(QThread::currentThread()));
        }
        QTRY_COMPARE(a.probe.eventCount(), kLines + 1);
        // The sender gets send:ok for every one of its 51 messages.
        QCOMPARE(a.probe.takeEvents().count("send:ok"), kLines + 1);
        // Not echoed to the sender, nor seen by another room.
        barrier(b, a);
        QCOMPARE(a.probe.takeChats().size(), 1);
        QCOMPARE(outsider.probe.chatCount(), 0);
    }

    void chatRefusals_data()
    {
        QTest::addColumn<int>("textBytes");
        QTest::addColumn<int>("elems");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("expected");
        // The rows show that 8192 bytes pass in one element and 8193 do not. Two elements of 4097
        // bytes (8194 in all) are refused, so the limit counts the total across elements. 33
        // elements are refused, an empty message gets 8041 and a muted sender gets 8042.
        QTest::newRow("at the limit") << 8192 << 1 << false << "send:ok";
        QTest::newRow("limit over two elements") << 4097 << 2 << false << "send:err:8040";
        QTest::newRow("over the relay's limit") << 8193 << 1 << false << "send:err:8040";
        QTest::newRow("too large to carry") << 20000 << 1 << false << "send:err:8040";
        QTest::newRow("too many elements") << 1 << 33 << false << "send:err:8040";
        QTest::newRow("no elements") << 0 << 0 << false << "send:err:8041";
        QTest::newRow("muted sender") << 5 << 1 << true << "send:err:8042";
    }
    void chatRefusals()
    {
        QFETCH(int, textBytes);
        QFETCH(int, elems);
        QFETCH(bool, muted);
        QFETCH(QString, expected);
        LiveSdkClient a(relayUrl()), b(relayUrl());
        join(a, "1001", "700", "LivePcAnchor");
        join(b, "1002", "700", "livePcUser");
        if (muted)
            m_muted.insert("1001/700");
        ilive::Message msg;
        const QByteArray bytes = repeated('x', textBytes);
        for (int i = 0; i < elems; ++i)
            msg.addElem(new ilive::MessageTextElem(ilive::String(bytes.constData(), size_t(bytes.size()))));
        a.send(msg);
        EXPECT_EVENTS(a.probe, QStringList{expected});
        // The sender is unmuted so that its barrier message can pass.
        m_muted.clear();
        barrier(a, b);
        // b holds the barrier mark, plus the message itself only when it was sent: 2 chats instead
        // of 1.
        QCOMPARE(b.probe.takeChats().size(), expected == QLatin1String("send:ok") ? 2 : 1);
    }

    void slowMemberIsDisconnectedOthersGetEverything()
    {
        m_relay.reset();
        // A 16 KiB socket budget and a 256 KiB queue limit, so the stalled member's queue
        // overflows after a few dozen 4000-byte lines.
        startRelay(16 * 1024, 256 * 1024);
        LiveSdkClient sender(relayUrl()), steady(relayUrl()), stalled(relayUrl());
        join(sender, "1001", "700", "LivePcAnchor");
        join(steady, "1002", "700", "livePcUser");
        join(stalled, "1003", "700", "livePcUser");

        // Stall the member's network thread: its socket is no longer read.
        QSemaphore release;
        auto *blocker = new QObject;
        // The blocker lives on the stalled client's network thread. The queued lambda blocks that
        // thread on the semaphore, so its socket stops being read until release() is called.
        blocker->moveToThread(stalled.sdk->networkThread());
        QMetaObject::invokeMethod(blocker, [&release] { release.acquire(); }, Qt::QueuedConnection);

        const QByteArray line(4000, 'x');
        int sent = 0;
        // Sending continues until the relay drops a member, with 20000 lines as a cap. Each round
        // sends 10 lines, then waits for the steady member to receive every one of them.
        while (m_relay->roomMembers("700").size() == 3 && sent < 20000) {
            // Paced by the member that keeps up, so its queue never nears the limit.
            for (int i = 0; i < 10; ++i, ++sent)
                sender.sendText(QByteArray::number(sent) + ' ' + line);
            QTRY_COMPARE_WITH_TIMEOUT(steady.probe.chatCount(), sent, 10000);
        }
        // Only the stalled member, 1003, was removed.
        QCOMPARE(m_relay->roomMembers("700"), (QStringList{"1001", "1002"}));
        // Releases the blocked thread. deleteLater then destroys the blocker on that thread.
        release.release();
        blocker->deleteLater();

        // The member that kept up has every line, in order; the slow one lost its room.
        QTRY_COMPARE_WITH_TIMEOUT(steady.probe.chatCount(), sent, 30000);
        const QList<LiveSdkProbe::Chat> chats = steady.probe.takeChats();
        for (int i = 0; i < sent; ++i)
            QVERIFY(chats[i].elems.value(0).second.startsWith(QByteArray::number(i) + ' '));
        QTRY_COMPARE(stalled.probe.disconnectCount(), 1);
        // The stalled client learns it lost the room through a network error.
        QCOMPARE(stalled.probe.disconnects.first().first, int(ilive::ERR_NETWORK));
    }

    void cameraEvents()
    {
        LiveSdkClient anchor(relayUrl()), viewer(relayUrl());
        join(anchor, "1001", "700", "LivePcAnchor");
        join(viewer, "1002", "700", "livePcUser");
        using Events = QList<QPair<int, QStringList>>;
        // In these tests, status 3 announces that the listed users' cameras are on and status 4
        // that they are off.
        const Events on{{3, {"1001"}}}, off{{4, {"1001"}}};
        QList<LiveSdkClient *> members{&anchor, &viewer};
        auto expectAll = [&](const Events &events) {
            for (LiveSdkClient *c : qAsConst(members))
                EXPECT_STATUSES(c->probe, events);
        };

        // An unknown camera is refused with no status sent, so the first status the members see is
        // "on".
        QCOMPARE(anchor.sdk->openCamera("no-such-camera"), int(ilive::ERR_INVALID_PARAM));
        QCOMPARE(anchor.sdk->openCamera(YLiveDevices::testCameraId()), 0);
        expectAll(on);

        // A late joiner learns who is on camera.
        LiveSdkClient late(relayUrl());
        join(late, "1003", "700", "livePcUser");
        // The late joiner is told straight away that 1001 is on camera.
        EXPECT_STATUSES(late.probe, on);
        members.append(&late);

        // A role that may not publish stops the camera video; the old role resumes it.
        anchor.changeRole("livePcUser");
        expectAll(off);
        anchor.changeRole("LivePcAnchor");
        expectAll(on);
        // One role:ok for each of the two changes.
        EXPECT_EVENTS(anchor.probe, (QStringList{"role:ok", "role:ok"}));
        anchor.sdk->closeCamera();
        expectAll(off);

        // A viewer's camera is never announced.
        QCOMPARE(viewer.sdk->openCamera(YLiveDevices::testCameraId()), 0);
        // A viewer's open camera is not published, and the relay refuses to mark the viewer as
        // publishing.
        QVERIFY(!m_relay->setPublishing("1002", true));

        // Driven by the relay's test control; quitting ends it.
        QVERIFY(m_relay->setPublishing("1001", true));
        expectAll(on);
        anchor.quitRoom();
        EXPECT_STATUSES(viewer.probe, off);
        EXPECT_STATUSES(late.probe, off);
        // The others may hear of the quit before the anchor's own answer arrives.
        EXPECT_EVENTS(anchor.probe, QStringList{"quit:ok"});
        // The anchor itself gets no status for its own camera stopping.
        QCOMPARE(anchor.probe.statusCount(), 0);

        // A publisher whose connection goes away stops too.
        anchor.createRoom("700", "LivePcAnchor");
        QTRY_VERIFY(anchor.probe.has("room:ok"));
        QVERIFY(m_relay->setPublishing("1001", true));
        EXPECT_STATUSES(viewer.probe, on);
        // Destroying the SDK object closes its connection. The viewer sees the camera stop but
        // loses nothing itself.
        anchor.sdk.reset();
        EXPECT_STATUSES(viewer.probe, off);
        QCOMPARE(viewer.probe.disconnectCount(), 0);
    }

    void roomDisconnect()
    {
        LiveSdkClient a(relayUrl()), b(relayUrl());
        join(a, "1001", "700", "LivePcAnchor");
        join(b, "1002", "700", "livePcUser");
        QVERIFY(m_relay->setPublishing("1001", true));
        QTRY_COMPARE(b.probe.statusCount(), 1);
        b.probe.takeStatuses();

        // The platform ends one member's room: it is told, the others see its camera stop.
        QVERIFY(m_relay->endMemberRoom("1001", ilive::ERR_ROOM_ENDED, "kicked"));
        QTRY_COMPARE(a.probe.disconnectCount(), 1);
        QCOMPARE(a.probe.disconnects.first(), qMakePair(int(ilive::ERR_ROOM_ENDED), QStringLiteral("kicked")));
        EXPECT_STATUSES(b.probe, (QList<QPair<int, QStringList>>{{4, {"1001"}}}));
        // Losing the room does not end the sign-in, but there is no longer a room to quit, hence
        // 8024.
        QVERIFY(a.sdk->isLogin());
        a.quitRoom();
        EXPECT_EVENTS(a.probe, QStringList{"quit:err:8024"});

        // The relay goes away: the room is lost and so is the sign-in.
        m_relay->stop();
        QTRY_COMPARE(b.probe.disconnectCount(), 1);
        QCOMPARE(b.probe.disconnects.first().first, int(ilive::ERR_NETWORK));
        QTRY_VERIFY(!b.sdk->isLogin());
        // a was not in a room, so the relay going away adds no second disconnect for it.
        QCOMPARE(a.probe.disconnectCount(), 1); // no longer in a room
        QCOMPARE(b.probe.threads, QSet<QThread *>{b.sdk->networkThread()});
    }

    // A lost relay ends the room but not the session: the SDK signs in again by
    // itself once the relay is back, unless the session was ended on purpose or
    // the relay no longer takes the signature.
    void lostRelaySignsInAgain_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("signedInAgain");
        QTest::newRow("connection dropped") << "drop" << true;
        QTest::newRow("relay restarted") << "restart" << true;
        QTest::newRow("signature refused afterwards") << "refuse" << false;
        QTest::newRow("signed out meanwhile") << "logout" << false;
    }
    void lostRelaySignsInAgain()
    {
        QFETCH(QString, fault);
        QFETCH(bool, signedInAgain);
        LiveSdkClient client(relayUrl());
        join(client, "1001", "700", "LivePcAnchor");
        const quint16 port = m_relay->port();
        // The drop and refuse cases cut one connection while the relay stays up. The restart and
        // logout cases stop the whole relay.
        if (fault == QLatin1String("drop") || fault == QLatin1String("refuse")) {
            m_refuseSignatures = fault == QLatin1String("refuse");
            QVERIFY(m_relay->dropMember("1001"));
        } else {
            m_relay->stop();
        }
        QTRY_COMPARE(client.probe.disconnectCount(), 1);
        QCOMPARE(client.probe.disconnects.first().first, int(ilive::ERR_NETWORK));
        // The sign-in is lost at once, even in the cases that later sign in again by themselves.
        QVERIFY(!client.sdk->isLogin());
        if (fault == QLatin1String("logout")) {
            client.sdk->logout(PROBE_OK("logout"), PROBE_ERR("logout"), &client.probe);
            // A logout while the client is signed out fails with 8003, yet it still stops the
            // automatic sign-in.
            EXPECT_EVENTS(client.probe, QStringList{"logout:err:8003"});
        }
        if (fault == QLatin1String("restart") || fault == QLatin1String("logout")) {
            // Attempts while the relay is away fail; they go on with longer waits.
            QTest::qWait(1500);
            // The relay restarts on the same port, because the client keeps dialling the URL it
            // was given.
            YLiveRelayConfig config;
            config.port = port;
            QString error;
            QVERIFY2(m_relay->start(config, &error), qPrintable(error));
        }
        if (signedInAgain) {
            // Up to ten seconds are allowed for the retry waits, which lengthen after failed
            // attempts.
            QTRY_VERIFY_WITH_TIMEOUT(client.sdk->isLogin(), 10000);
            QTRY_COMPARE(m_relay->signedInCount(), 1);
            // Nobody asked for this sign-in: no callback, and the room stays left.
            QCOMPARE(client.probe.takeEvents(), QStringList());
            QCOMPARE(client.probe.disconnectCount(), 1);
            client.createRoom("700", "LivePcAnchor");
            EXPECT_EVENTS(client.probe, QStringList{"room:ok"});
        } else {
            // Leaves time for any automatic attempt to happen, then checks that none took effect.
            QTest::qWait(3500);
            QVERIFY(!client.sdk->isLogin());
            QCOMPARE(m_relay->signedInCount(), 0);
            // The caller's sign-in still works (with a signature the relay takes).
            m_refuseSignatures = false;
            client.login("1001", sigOf("1001"));
            EXPECT_EVENTS(client.probe, QStringList{"login:ok"});
        }
    }

    void deviceLists_data()
    {
        QTest::addColumn<bool>("testDevices");
        QTest::newRow("test devices") << true;
        QTest::newRow("none") << false;
    }
    void deviceLists()
    {
        QFETCH(bool, testDevices);
        // The second argument decides whether the test camera and microphone are listed.
        LiveSdkClient client(relayUrl(), testDevices);
        ilive::DeviceList cameras, mics, players;
        QCOMPARE(client.sdk->getCameraList(cameras), 0);
        QCOMPARE(client.sdk->getMicList(mics), 0);
        QCOMPARE(client.sdk->getPlayerList(players), 0);
        QCOMPARE(int(cameras.size()), testDevices ? 1 : 0);
        QCOMPARE(int(mics.size()), testDevices ? 1 : 0);
        // No players are listed in either case.
        QCOMPARE(int(players.size()), 0);
        if (testDevices) {
            QCOMPARE(QByteArray(cameras[0].first.c_str()), QByteArray(YLiveDevices::testCameraId()));
            QCOMPARE(client.sdk->openMic(mics[0].first), 0);
        }
        QCOMPARE(client.sdk->openCamera(YLiveDevices::testCameraId()), testDevices ? 0 : int(ilive::ERR_INVALID_PARAM));
        // A volume of 101 is refused as invalid.
        QCOMPARE(client.sdk->setMicVolume(101), int(ilive::ERR_INVALID_PARAM));
    }

    void settingsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("LiveSdk.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Some values are JSON strings ("false", "400"), and the checks below show they are read
        // as a boolean and a number.
        file.write("{\"relay\": \"ws://127.0.0.1:9\", \"testDevices\": \"false\", \"disabled\": true, "
                   "\"requestTimeoutMs\": 250, \"reconnectMs\": \"400\"}");
        file.close();
        const YLiveSdkSettings settings = YLiveSdkSettings::load(path);
        QCOMPARE(settings.relayUrl, QUrl("ws://127.0.0.1:9"));
        QVERIFY(!settings.testDevices);
        QVERIFY(settings.disabled);
        QCOMPARE(settings.requestTimeoutMs, 250);
        QCOMPARE(settings.reconnectMs, 400);

        // Unreadable or missing files keep the defaults.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not json");
        file.close();
        QString warning;
        // Unparseable JSON keeps the default relay URL and sets a warning.
        QCOMPARE(YLiveSdkSettings::load(path, &warning).relayUrl, YLiveSdkSettings().relayUrl);
        QVERIFY(!warning.isEmpty());
        // A missing file leaves disabled at its default, false.
        QVERIFY(!YLiveSdkSettings::load(dir.filePath("missing.json")).disabled);
    }

    // Last: GetILive() decides once per process.
    void switchedOffSdkIsNull()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("LiveSdk.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Here the value is the string "true", which must also switch the SDK off.
        file.write("{\"disabled\": \"true\"}");
        file.close();
        // Points GetILive at the settings file through the environment, then removes the variable
        // so that it does not outlive this test.
        qputenv("YANTO_LIVESDK_SETTINGS", path.toLocal8Bit());
        QVERIFY(GetILive() == nullptr);
        qunsetenv("YANTO_LIVESDK_SETTINGS");
    }
};

// Runs with a QCoreApplication, without widgets, so the QTRY waits and queued calls have an event
// loop.
QTEST_GUILESS_MAIN(TestLiveSdk)
#include "tst_livesdk.moc"
