/*
 * Tests a broadcast channel that cuts a byte stream into length-prefixed frames, maps each frame's
 * id to a message name, decodes the payload and emits sigRecvBroadCast with the id and a message
 * pointer. Frames built by serverFrame reach the channel either directly through processIncoming
 * or from a loopback TCP peer. Emissions are checked through QSignalSpy or connected lambdas. Each
 * test runs in a fresh temporary working directory prepared by init, and cleanup destroys the
 * channel singleton so buffers, timers and sockets never carry over. Log lines are caught by a
 * swapped message handler, and the fatal paths run in a child process chosen by mode.
 */
#include "YDialogs.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"
#include "YTestChild.h"
#include "YTestPeers.h"
#include "YantoServerBroadCast.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Server-to-client frame, written out independently of the client's own code.
QByteArray serverFrame(quint16 id, const QByteArray &payload, quint16 packet = 0, quint16 state = 1)
{
    // The length counts the six header bytes after it plus the payload, so a whole frame is length
    // + 2 bytes: an empty payload gives length 6 and the 8-byte kEmptyFrame.
    const int length = 6 + payload.size();
    QByteArray out;
    // Each field goes out big-endian in two bytes, high byte first; for example id 2001 (0x07d1)
    // becomes 07 d1. Values above 65535 would lose their upper bits.
    for (int v : {length, int(packet), int(id), int(state)}) {
        out.append(char(v >> 8 & 0xff));
        out.append(char(v & 0xff));
    }
    return out + payload;
}

// EnterRoomBroadcast {userId "1001", nickName "甲", onlineNum 3}: 21 bytes as a frame.
const QByteArray kEnterFrame = serverFrame(2001, QByteArray::fromHex("0a0431303031" "1203e794b2" "1803"), 9);
// Id 0, no message: 8 bytes.
const QByteArray kEmptyFrame = serverFrame(0, QByteArray());
// RoomActionBroadcast {roomId "123", actType 18, userId "7", position 5}: 20 bytes.
const QByteArray kActionFrame = serverFrame(2003, QByteArray::fromHex("0a03313233" "1012" "1a0137" "2805"));

// Start of the warning for an id missing from the map; unknownIdEmitsNull appends the id to it.
const char *const kNoName = "找不到正确的protoID to protoName映射，可能服务器更新了协议，也可能是Protokey.json文件丢失或损坏";
// Text of the critical box expected after a payload fails to decode.
const char *const kUndecodable = "反序列化失败，请开发人员检查通讯或代码。";

// One recorded sigRecvBroadCast call; msg may be null for unknown or undecodable frames.
struct Emission
{
    int id;
    YProtoMsgPtr msg;
};

// Turns the spy's argument lists into Emission values; value<YProtoMsgPtr>() only works because
// initTestCase registers the type.
QList<Emission> emissionsOf(const QSignalSpy &spy)
{
    QList<Emission> out;
    for (const QList<QVariant> &args : spy)
        out.append({args.at(0).toInt(), args.at(1).value<YProtoMsgPtr>()});
    return out;
}

// Collects log lines so the channel's own texts can be checked.
QMutex g_logMutex;
// Guarded by g_logMutex because a message handler can be called from any thread.
QStringList g_log;
// Keeps only the text and does not forward to the previous handler, so captured lines are neither
// printed nor seen by QTest while capture is on.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker lock(&g_logMutex);
    g_log.append(text);
}
// Handler that was in place before startCapture; stopCapture puts it back.
QtMessageHandler g_previousHandler = nullptr;
void startCapture()
{
    g_previousHandler = qInstallMessageHandler(captureLog);
}
// Gives QTest its own handler back (ignoreMessage depends on it).
void stopCapture()
{
    qInstallMessageHandler(g_previousHandler);
}
// Hands back the captured lines and empties the list in one locked swap, so no line is returned
// twice; tests also call it before startCapture to drop stale lines.
QStringList takeLog()
{
    QMutexLocker lock(&g_logMutex);
    QStringList out;
    out.swap(g_log);
    return out;
}

bool setUpWorkDir(const QString &dir, const QByteArray &extraMap = QByteArray())
{
    if (!copyTree(protocolFixture(QStringLiteral("protoFiles")), QDir(dir).filePath(QStringLiteral("protoFiles"))))
        return false;
    QFile::remove(QDir(dir).filePath(QStringLiteral("Protokey.json")));
    if (!QFile::copy(protocolFixture(QStringLiteral("Protokey.json")), QDir(dir).filePath(QStringLiteral("Protokey.json"))))
        return false;
    if (!extraMap.isEmpty()) {
        QFile file(QDir(dir).filePath(QStringLiteral("Extra.json")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(extraMap);
    }
    return true;
}

// Body of the child process started by checkFatalChild: it loads definitions and the map relative
// to its working directory, then runs the one path named by mode. An unknown mode does nothing and
// returns 0.
int childMain(const QString &mode)
{
    setUpDefinitions();
    loadProtoIdMap(QStringLiteral("Protokey.json"));
    YantoServerBroadCast channel;
    if (mode == QLatin1String("unknownRequest")) {
        YProtoMsg msg;
        msg.create(QStringLiteral("UserCmd.proto"), QStringLiteral("UserCmd.heartBeat"));
        // The request name is one the map does not hold, per the matching fatalPaths row.
        channel.requestYantoServer(QStringLiteral("UserCmd.offline"), &msg);
    } else if (mode == QLatin1String("missingDefinition")) {
        channel.processIncoming(serverFrame(902, QByteArray())); // "Ghost.none", no such file
    } else if (mode == QLatin1String("brokenDefinition")) {
        // Per the fatalPaths rows, id 901 names a message whose definition is broken, while 902
        // names one with no definition file.
        channel.processIncoming(serverFrame(901, QByteArray()));
    }
    return 0;
}

} // namespace

// Each test gets its own working directory, id map, dialog recorder and channel instance through
// init and cleanup.
class TestBroadCast final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reassembly_data();
    void reassembly();
    void lengthBytesAreUnsigned_data();
    void lengthBytesAreUnsigned();
    void shortFramesAreSkippedWhole();
    void unknownIdEmitsNull();
    void undecodablePayloadEmitsNull();
    void manyFramesInOneRead();
    void nestedReadKeepsStreamOrder();
    void logonAndHeartBeat();
    void reconnectsAfterDropWithFreshBuffer();
    void closeStopsUntilNextConnect();
    void newTargetReplacesPendingAttempt();
    void fatalPaths_data();
    void fatalPaths();

private:
    // Owned here: created in init and deleted in cleanup.
    QTemporaryDir *m_dir = nullptr;
    QString m_oldCwd;
    // Set as the dialog handler during each test, so boxes are recorded instead of shown.
    YDialogRecorder m_dialogs;
};

void TestBroadCast::initTestCase()
{
    // QSignalSpy can only store YProtoMsgPtr arguments once the type is registered.
    qRegisterMetaType<YProtoMsgPtr>("YProtoMsgPtr");
}

void TestBroadCast::init()
{
    // The directory must be filled and made current before setUpDefinitions and loadProtoIdMap,
    // which work on relative paths. clearProtoIdMap runs first so that entries from an earlier
    // test cannot linger.
    m_dir = new QTemporaryDir;
    QVERIFY(setUpWorkDir(m_dir->path()));
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(setUpDefinitions());
    clearProtoIdMap();
    QVERIFY(loadProtoIdMap(QStringLiteral("Protokey.json")));
    m_dialogs.clear();
    setDialogHandler(&m_dialogs);
}

void TestBroadCast::cleanup()
{
    // The channel is destroyed before definitions are released, so none of its decoding outlives
    // them. The working directory is restored before m_dir is deleted, so the directory is not
    // current when it is removed.
    YantoServerBroadCast::destroyInstance();
    setDialogHandler(nullptr);
    releaseDefinitions();
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
    m_dir = nullptr;
}

void TestBroadCast::reassembly_data()
{
    // The stream is kEnterFrame (21) + kEmptyFrame (8) + kActionFrame (20) = 49 bytes,
    // frame ends at 21, 29 and 49.
    QTest::addColumn<QList<int>>("cuts");
    // This holds the spy count after each read. It has one more entry than cuts, because the bytes
    // after the last cut form a final read.
    QTest::addColumn<QList<int>>("emittedAfterRead");

    QTest::newRow("three frames in one read") << QList<int>{} << QList<int>{3};
    QTest::newRow("cut inside the length field") << QList<int>{1} << QList<int>{0, 3};
    QTest::newRow("cut inside the header") << QList<int>{5} << QList<int>{0, 3};
    QTest::newRow("cut inside payloads") << QList<int>{15, 30} << QList<int>{0, 2, 3};
    QTest::newRow("cuts on frame ends") << QList<int>{21, 29} << QList<int>{1, 2, 3};
    QTest::newRow("frame and a half, then rest") << QList<int>{25, 48} << QList<int>{1, 2, 3};
    QList<int> everyByte;
    QList<int> counts;
    // After the read that ends at byte i, the count is 0 below 21, 1 from 21 (end of the enter
    // frame) and 2 from 29. The last byte, 49, completes the third frame.
    for (int i = 1; i < 49; ++i) {
        everyByte << i;
        counts << (i >= 29 ? 2 : i >= 21 ? 1 : 0);
    }
    counts << 3;
    QTest::newRow("one byte per read") << everyByte << counts;
}

void TestBroadCast::reassembly()
{
    QFETCH(QList<int>, cuts);
    QFETCH(QList<int>, emittedAfterRead);

    const QByteArray stream = kEnterFrame + kEmptyFrame + kActionFrame;
    QCOMPARE(stream.size(), 49);
    // channel.data() gives the plain object pointer that QSignalSpy needs.
    auto channel = YantoServerBroadCast::instance();
    QSignalSpy spy(channel.data(), &YantoServerBroadCast::sigRecvBroadCast);

    QList<int> seen;
    int from = 0;
    // Appending stream.size() makes the last chunk run to the end. With cuts {15, 30} the reads
    // are [0,15), [15,30) and [30,49). The first completes nothing, the second completes the
    // frames ending at 21 and 29, and the third completes the rest, so the counts are 0, 2, 3.
    for (int cut : cuts + QList<int>{stream.size()}) {
        channel->processIncoming(stream.mid(from, cut - from));
        seen << spy.count();
        from = cut;
    }
    QCOMPARE(seen, emittedAfterRead);

    const QList<Emission> got = emissionsOf(spy);
    QCOMPARE(got.size(), 3);
    QCOMPARE(got[0].id, 2001);
    QCOMPARE(got[1].id, 0);
    QCOMPARE(got[2].id, 2003);

    // The decoded fields must match those listed with kEnterFrame.
    QVERIFY(got[0].msg);
    QCOMPARE(got[0].msg->typeName(), QStringLiteral("RoomResult.EnterRoomBroadcast"));
    QString nick;
    int online = 0;
    QVERIFY(got[0].msg->getString(QStringLiteral("nickName"), &nick));
    QVERIFY(got[0].msg->getInt32(QStringLiteral("onlineNum"), &online));
    QCOMPARE(nick, QStringLiteral("甲"));
    QCOMPARE(online, 3);

    // Id 0: a wrapper is there, but it holds no message.
    QVERIFY(got[1].msg);
    QVERIFY(!got[1].msg->isValid());

    int actType = 0, position = 0;
    QVERIFY(got[2].msg->getInt32(QStringLiteral("actType"), &actType));
    QVERIFY(got[2].msg->getInt32(QStringLiteral("position"), &position));
    QCOMPARE(actType, 18);
    QCOMPARE(position, 5);
}

void TestBroadCast::lengthBytesAreUnsigned_data()
{
    // The frame size is high * 256 + low + 2; for example 1 * 256 + 254 + 2 = 512. Each low byte
    // is 128 or more, which would turn negative if read as a signed char.
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("frameSize");

    QTest::newRow("1,254 -> 512") << 1 << 254 << 512;
    QTest::newRow("0,255 -> 257") << 0 << 255 << 257;
    QTest::newRow("0,128 -> 130") << 0 << 128 << 130;
}

void TestBroadCast::lengthBytesAreUnsigned()
{
    QFETCH(int, high);
    QFETCH(int, low);
    QFETCH(int, frameSize);

    QByteArray frame;
    frame.append(char(high)).append(char(low)).append(QByteArray::fromHex("000100000001"));
    // Pads with 0x80 bytes, which also have the high bit set, up to frameSize. The 512-byte row
    // gets 8 header bytes and 504 bytes of padding.
    frame.append(QByteArray(frameSize - frame.size(), '\x80'));

    auto channel = YantoServerBroadCast::instance();
    QSignalSpy spy(channel.data(), &YantoServerBroadCast::sigRecvBroadCast);
    // Everything but the last byte gives no emission, so the channel waits for the full unsigned
    // length and not a shorter one.
    channel->processIncoming(frame.left(frameSize - 1));
    QCOMPARE(spy.count(), 0);
    // The last byte plus 3 bytes of the next frame gives exactly one emission; those 3 bytes must
    // stay buffered for the next read.
    channel->processIncoming(frame.right(1) + kEmptyFrame.left(3));
    QCOMPARE(spy.count(), 1);
    // The rest of the empty frame and the enter frame add two emissions, and id 2001 at index 2
    // shows the stream stayed in sync.
    channel->processIncoming(kEmptyFrame.mid(3) + kEnterFrame);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toInt(), 2001);
}

void TestBroadCast::shortFramesAreSkippedWhole()
{
    auto channel = YantoServerBroadCast::instance();
    QSignalSpy spy(channel.data(), &YantoServerBroadCast::sigRecvBroadCast);

    // Lengths 0, 3 and 5 cannot hold packet number, id and state. Their bytes look like
    // frame starts, so a decoder that read on would emit or lose sync.
    const QByteArray stream = QByteArray::fromHex("0000") + QByteArray::fromHex("0003" "0006ff") +
                              QByteArray::fromHex("0005" "07d10001ff") + kEnterFrame;
    // Each short frame is length + 2 bytes long. Each must log its warning with its length, and
    // QTest fails the test if an expected message never comes.
    for (const char *length : {"0", "3", "5"})
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("丢弃长度不足的广播包，长度：") + QLatin1String(length)));
    channel->processIncoming(stream);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2001);
    QVERIFY(spy.at(0).at(1).value<YProtoMsgPtr>());
    // Skipping a short frame raises no dialog.
    QVERIFY(m_dialogs.requests().isEmpty());
}

void TestBroadCast::unknownIdEmitsNull()
{
    auto channel = YantoServerBroadCast::instance();
    QSignalSpy spy(channel.data(), &YantoServerBroadCast::sigRecvBroadCast);

    QTest::ignoreMessage(QtWarningMsg, qPrintable(QString::fromUtf8(kNoName) + QStringLiteral("3333")));
    // A frame with an unknown id, followed by a valid one, shows that decoding goes on after the
    // miss.
    channel->processIncoming(serverFrame(3333, QByteArray::fromHex("0801")) + kActionFrame);

    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 3333);
    // Unlike id 0 in reassembly, which yields an empty wrapper, an unknown id yields a null
    // pointer.
    QVERIFY(spy.at(0).at(1).value<YProtoMsgPtr>().isNull());
    QCOMPARE(spy.at(1).at(0).toInt(), 2003);
    QVERIFY(spy.at(1).at(1).value<YProtoMsgPtr>());
    QVERIFY(m_dialogs.requests().isEmpty());
}

void TestBroadCast::undecodablePayloadEmitsNull()
{
    auto channel = YantoServerBroadCast::instance();
    QSignalSpy spy(channel.data(), &YantoServerBroadCast::sigRecvBroadCast);

    // A string field whose length runs past the payload.
    channel->processIncoming(serverFrame(2001, QByteArray::fromHex("0a0931")) + kEmptyFrame);

    // A decode failure still emits, with a null pointer, and the frame after it is decoded as
    // usual.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 2001);
    QVERIFY(spy.at(0).at(1).value<YProtoMsgPtr>().isNull());
    QCOMPARE(spy.at(1).at(0).toInt(), 0);

    // The box is posted: it comes from the event loop, after the frames.
    QTRY_COMPARE(m_dialogs.requests().size(), 1);
    const YDialogRequest box = m_dialogs.requests().first();
    // Both sides are cast to int so QCOMPARE compares plain numbers.
    QCOMPARE(int(box.kind), int(YDialogKind::Critical));
    QCOMPARE(box.title, QStringLiteral("错误"));
    QCOMPARE(box.text, QString::fromUtf8(kUndecodable));
}

void TestBroadCast::manyFramesInOneRead()
{
    // Frames alternate between the 20-byte action frame and the 8-byte empty frame, giving 10000 *
    // 28 = 280000 bytes. Frame 19999 is odd, hence empty, hence lastId 0.
    const int frames = 20000;
    QByteArray stream;
    for (int i = 0; i < frames; ++i)
        stream += (i % 2) ? kEmptyFrame : kActionFrame;
    stream += kEnterFrame.left(10); // and a partial one that must wait

    auto channel = YantoServerBroadCast::instance();
    int count = 0;
    int lastId = -1;
    // A direct connection in the same thread, so count and lastId are updated inside
    // processIncoming. The connection ends when cleanup destroys the channel.
    connect(channel.data(), &YantoServerBroadCast::sigRecvBroadCast, this, [&](int id, const YProtoMsgPtr &) {
        ++count;
        lastId = id;
    });
    channel->processIncoming(stream);
    QCOMPARE(count, frames);
    QCOMPARE(lastId, 0);
    channel->processIncoming(kEnterFrame.mid(10));
    QCOMPARE(count, frames + 1);
    QCOMPARE(lastId, 2001);
}

void TestBroadCast::nestedReadKeepsStreamOrder()
{
    // A receiver may run a nested event loop (a modal box) in which the socket reads
    // again; no frame may be emitted twice or out of order.
    const QByteArray stream = kEnterFrame + kEmptyFrame + kActionFrame + kEmptyFrame + kEnterFrame;
    auto channel = YantoServerBroadCast::instance();
    QList<int> ids;
    bool fed = false;
    connect(channel.data(), &YantoServerBroadCast::sigRecvBroadCast, this, [&](int id, const YProtoMsgPtr &) {
        ids << id;
        if (!fed) {
            fed = true;
            // Frame ends in this stream are 21, 29, 49, 57 and 78. The first read, left(31), holds
            // the enter frame, the empty frame and 2 bytes of the action frame. The nested read of
            // bytes 31 to 60 runs during the first emission, before the outer call has emitted its
            // empty frame, and the expected 2001, 0, 2003, 0 keeps stream order.
            channel->processIncoming(stream.mid(31, 29)); // rest of the action frame, an empty one, 3 bytes more
        }
    });
    channel->processIncoming(stream.left(31));
    QCOMPARE(ids, (QList<int>{2001, 0, 2003, 0}));
    // The last 18 bytes complete the second enter frame.
    channel->processIncoming(stream.mid(60));
    QCOMPARE(ids, (QList<int>{2001, 0, 2003, 0, 2001}));
}

void TestBroadCast::logonAndHeartBeat()
{
    YTestTcpPeer peer;
    QVERIFY(peer.listen());
    auto channel = YantoServerBroadCast::instance();
    // A 40 ms interval makes two heartbeats arrive soon after the logon.
    channel->setHeartBeatIntervalMs(40);
    QSignalSpy spy(channel.data(), &YantoServerBroadCast::sigRecvBroadCast);
    // Drops lines logged before this test, so the checks below see only its own.
    takeLog();
    startCapture();

    // The arguments are host, port, user id and token.
    channel->connectTo(QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("10086"), QStringLiteral("tk-中"));
    QVERIFY(peer.waitForConnections(1));
    // logonTcp: length 4 + 15, packet 0, id 5, userId "10086", tickToken "tk-中".
    const QByteArray logon = QByteArray::fromHex("0013" "0000" "0005" "0a053130303836" "1206746b2de4b8ad");
    QVERIFY(peer.waitForReceived(logon.size()));
    QCOMPARE(peer.received().left(logon.size()).toHex(), logon.toHex());

    // Two heartbeats with empty bodies and the following packet numbers.
    QVERIFY(peer.waitForReceived(logon.size() + 12));
    // The 12 bytes are two 6-byte client frames. Client frames carry no state field, so length 4
    // covers only the packet number and id, and packet numbers go on from the logon's 0.
    QCOMPARE(peer.received().mid(logon.size(), 12).toHex(), QByteArray("000400010006" "000400020006"));

    // Server frames split across two writes come out once, after the second.
    peer.send(kEnterFrame.left(12));
    // The 30 ms wait lets the half frame arrive, proving nothing is emitted early.
    QTest::qWait(30);
    QCOMPARE(spy.count(), 0);
    peer.send(kEnterFrame.mid(12));
    QTRY_COMPARE(spy.count(), 1);

    // Capture stops before the checks so that QTest's own handler is back.
    stopCapture();
    const QStringList log = takeLog();
    QVERIFY2(log.contains(QStringLiteral("BroadCastHostIP: 127.0.0.1 Port: %1").arg(peer.port())), qPrintable(log.join('\n')));
    QVERIFY(log.contains(QStringLiteral("YantoServerBroadCast连接成功")));
    QVERIFY(log.contains(QStringLiteral("发送TCP心跳包")));
    QVERIFY(log.contains(QStringLiteral("YantoServerBroadCast::requestYantoServer发送请求完毕")));
    // The token must never be written to the log.
    QVERIFY(!log.join('\n').contains(QStringLiteral("tk-中")));
}

void TestBroadCast::reconnectsAfterDropWithFreshBuffer()
{
    YTestTcpPeer peer;
    QVERIFY(peer.listen());
    auto channel = YantoServerBroadCast::instance();
    channel->setReconnectIntervalMs(30);
    // With a 60-second heartbeat, the peer sees only logon frames within the test, so the exact
    // comparison of received bytes holds.
    channel->setHeartBeatIntervalMs(60000);
    QSignalSpy spy(channel.data(), &YantoServerBroadCast::sigRecvBroadCast);
    takeLog();
    startCapture();

    channel->connectTo(QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("7"), QStringLiteral("t"));
    QVERIFY(peer.waitForConnections(1));
    QVERIFY(peer.waitForReceived(6));

    // Half a frame, then the line drops: those bytes must not join the next connection's.
    peer.send(kEnterFrame.left(7));
    // The 7 stale bytes reach the channel before the line drops.
    QTest::qWait(30);
    peer.dropClient();
    QVERIFY(peer.waitForConnections(2));
    // Logon again, with the next packet number.
    const QByteArray logon = QByteArray::fromHex("000a" "0001" "0005" "0a0137" "120174");
    QVERIFY(peer.waitForReceived(logon.size()));
    QCOMPARE(peer.received().toHex(), logon.toHex());

    // Were the 7 stale bytes still buffered, these frames would be misread; ids 0 and 2003 exactly
    // show the buffer started empty.
    peer.send(kEmptyFrame + kActionFrame);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 0);
    QCOMPARE(spy.at(1).at(0).toInt(), 2003);

    // The peer goes away for a while: refused attempts keep coming until it is back.
    QStringList log = takeLog();
    QVERIFY(log.contains(QStringLiteral("YantoServerBroadCast连接断开")));
    const QString attempt = QStringLiteral("Reconnecting BroadCastHostIP: 127.0.0.1 Port: %1").arg(peer.port());
    QVERIFY(log.contains(attempt));
    peer.stopListening();
    // Listening stops first, so after the drop every new attempt is refused.
    peer.dropClient();
    log.clear();
    // The comma expression adds newly captured lines to log on each poll until at least three
    // attempts are logged.
    QTRY_VERIFY((log += takeLog(), log.count(attempt) >= 3));
    // The same port is reused so that the channel's stored target reaches it again.
    QVERIFY(peer.listen(peer.port()));
    QVERIFY(peer.waitForConnections(3));
    QVERIFY(peer.waitForReceived(logon.size()));
    stopCapture();
}

void TestBroadCast::closeStopsUntilNextConnect()
{
    YTestTcpPeer peer;
    QVERIFY(peer.listen());
    auto channel = YantoServerBroadCast::instance();
    channel->setReconnectIntervalMs(20);

    channel->connectTo(QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("7"), QStringLiteral("t"));
    QVERIFY(peer.waitForConnections(1));
    channel->close();
    QVERIFY(peer.waitForClientGone());
    // 100 ms is five 20 ms reconnect intervals; a count still at 1 shows close() stopped
    // reconnecting.
    QTest::qWait(100);
    QCOMPARE(peer.connectionCount(), 1);

    // A later connectTo starts over: its loss is repaired again, and close() still
    // stops that life for good.
    channel->connectTo(QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("7"), QStringLiteral("t"));
    QVERIFY(peer.waitForConnections(2));
    QVERIFY(peer.waitForReceived(6));
    // A new connectTo clears the closed state.
    QVERIFY(!channel->isClosed());
    peer.dropClient();
    QVERIFY(peer.waitForConnections(3));
    channel->close();
    QVERIFY(peer.waitForClientGone());
    // 150 ms is several reconnect intervals; three connections means no attempt followed the
    // second close().
    QTest::qWait(150);
    QCOMPARE(peer.connectionCount(), 3);
}

void TestBroadCast::newTargetReplacesPendingAttempt()
{
    YTestTcpPeer first;
    YTestTcpPeer second;
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    auto channel = YantoServerBroadCast::instance();

    // The first attempt is still connecting when the re-logon names another server.
    channel->connectTo(QStringLiteral("127.0.0.1"), first.port(), QStringLiteral("7"), QStringLiteral("old"));
    // The second connectTo comes before the first attempt connects and replaces it.
    channel->connectTo(QStringLiteral("127.0.0.1"), second.port(), QStringLiteral("7"), QStringLiteral("new"));
    QVERIFY(second.waitForConnections(1));
    QVERIFY(second.waitForReceived(12));
    QVERIFY(second.received().endsWith("new"));
    QTest::qWait(50);
    // After 50 ms the first peer has no bytes, so the abandoned attempt never logged on.
    QCOMPARE(first.received(), QByteArray());

    // Closing while connecting leaves nothing behind that logs on later.
    channel->connectTo(QStringLiteral("127.0.0.1"), first.port(), QStringLiteral("7"), QStringLiteral("late"));
    channel->close();
    QTest::qWait(100);
    QCOMPARE(first.received(), QByteArray());
    // After close() during connecting, the socket is left unconnected.
    QCOMPARE(channel->socketState(), QAbstractSocket::UnconnectedState);
}

void TestBroadCast::fatalPaths_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");

    QTest::newRow("request name not in the map")
        << "unknownRequest"
        << QStringLiteral("找不到正确的protoName to protoID映射，可能是Protokey.json文件丢失或损坏UserCmd.offline");
    QTest::newRow("received name without definition")
        << "missingDefinition" << QStringLiteral("make proto消息失败，可能是proto文件丢失或损坏");
    QTest::newRow("received name with broken definition")
        << "brokenDefinition" << QStringLiteral("make proto消息失败，可能是proto文件丢失或损坏");
}

void TestBroadCast::fatalPaths()
{
    QFETCH(QString, mode);
    QFETCH(QString, text);

    QVERIFY(installStandInRepairer(m_dir->path()));
    // An empty result counts as a pass; otherwise its text becomes the failure message.
    const QString differs = checkFatalChild(mode, m_dir->path(), text);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

YANTO_TEST_MAIN_WITH_CHILD(TestBroadCast, childMain)
#include "tst_broadcast.moc"
