// The session manager against the simulator in-process, with the real live SDK on
// its relay: the whole sign-in chain, its failures, sign-out and re-logon.
#include "YDataTableMgr.h"
#include "YHttpComm.h"
#include "YLiveMgr.h"
#include "YLoginOutMgr.h"
#include "YModelMgr.h"
#include "YSingleton.h"
#include "YTestLogCapture.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"

#include "iLive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

void drain()
{
    QTRY_COMPARE_WITH_TIMEOUT(YHttpComm::instance()->pendingCount(), 0, 10000);
    QTest::qWait(20);
}

QStringList tableFiles()
{
    return QDir(YGlobalConfig::instance()->value("dataTableDir")).entryList(QDir::Files);
}

} // namespace

class TestSessionMgr final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void signInRunsEveryStep();
    void cachedTablesDownloadNothing();
    void failingStepStopsTheChain_data();
    void failingStepStopsTheChain();
    void sdkFailureNeverReachesTables();
    void eachExpirySendsOneRelogon();
    void signOut_data();
    void signOut();
    void singletonsTearDown();

private:
    QString signedInId() const { return YGlobalConfig::instance()->value("userid"); }

    YClientSimFixture m_fixture;
    QTemporaryDir m_sdkDir;
    int m_dataDirs = 0;
};

void TestSessionMgr::initTestCase()
{
    QVERIFY(m_fixture.start());
    // The SDK reads its own settings once, at the first GetILive().
    const QString relay = QStringLiteral("ws://127.0.0.1:%1").arg(m_fixture.sim().ports().live);
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();
    QVERIFY(GetILive() && GetILive()->isInited());
}

void TestSessionMgr::init()
{
    // Every test starts with nothing cached.
    m_fixture.useDataDir(QStringLiteral("data%1").arg(++m_dataDirs));
    YDataTableMgr::instance()->reset();
}

void TestSessionMgr::cleanup()
{
    m_fixture.sim().clearFaults();
    drain();
    if (YLoginOutMgr::instance()->session().loggedIn())
        settle(YLoginOutMgr::instance()->logout());
    YantoServerComm::instance()->stopHeartBeat();
    YantoServerBroadCast::instance()->close();
    YLoginOutMgr::instance()->clearSession();
    drain();
}

void TestSessionMgr::cleanupTestCase()
{
    YLiveMgr::releaseLiveSdk();
}

void TestSessionMgr::signInRunsEveryStep()
{
    YTestLogCapture log;
    QCOMPARE(settle(YLoginOutMgr::instance()->login("anchor02", "anchor456")).status, 1);

    QCOMPARE(signedInId(), QStringLiteral("10010002"));
    QVERIFY(GetILive()->isLogin());
    QCOMPARE(YDataTableMgr::instance()->pendingCount(), 0);
    QCOMPARE(tableFiles().size(), 5);
    QCOMPARE(YModelMgr::instance()->self().nikeName(), QStringLiteral("Luna"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections("10010002"), 1, 5000);
    QVERIFY(log.contains(QStringLiteral("登录Yanto成功")));
    QVERIFY(log.contains(QStringLiteral("登录LiveSDK")));
    QVERIFY(log.contains(QStringLiteral("更新静态数据表")));
    QVERIFY(!log.contains(QStringLiteral("登录过程出现失败")));
}

void TestSessionMgr::cachedTablesDownloadNothing()
{
    QCOMPARE(settle(YLoginOutMgr::instance()->login("anchor01", "anchor123")).status, 1);
    const QStringList cached = tableFiles();
    QCOMPARE(cached.size(), 5);
    settle(YLoginOutMgr::instance()->logout());
    YLoginOutMgr::instance()->clearSession();

    // Any table download would now fail the sign-in.
    m_fixture.sim().failRequests("/app/data/", 404);
    QCOMPARE(settle(YLoginOutMgr::instance()->login("anchor01", "anchor123")).status, 1);
    QCOMPARE(tableFiles(), cached);
}

void TestSessionMgr::failingStepStopsTheChain_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("failTarget"); // a request the simulator refuses
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<bool>("reachedSdk");

    QTest::newRow("wrong password") << "nope" << "" << "" << false;
    QTest::newRow("table download") << "anchor123" << "/app/data/" << "更新静态表出错" << true;
    QTest::newRow("own record") << "anchor123" << "MyCmd.getUserDetail" << "" << true;
}

void TestSessionMgr::failingStepStopsTheChain()
{
    QFETCH(QString, password);
    QFETCH(QString, failTarget);
    QFETCH(QString, expectedText);
    QFETCH(bool, reachedSdk);

    if (!failTarget.isEmpty())
        m_fixture.sim().failRequests(failTarget, 500);
    YTestLogCapture log;
    const YantoPromiseError error = settle(YLoginOutMgr::instance()->login("anchor01", password));
    QVERIFY(error.status != 1);
    QVERIFY(!error.text.isEmpty());
    if (!expectedText.isEmpty())
        QCOMPARE(error.text, expectedText);
    QVERIFY(log.contains(QStringLiteral("登录过程出现失败")));
    QCOMPARE(log.contains(QStringLiteral("登录LiveSDK")), reachedSdk);
    // The channel the logon opened is closed again, for good (no retry opens it later).
    if (reachedSdk)
        QVERIFY(YantoServerBroadCast::instance()->isClosed());
    QTRY_COMPARE(m_fixture.sim().broadcastConnections("10010001"), 0);
}

void TestSessionMgr::sdkFailureNeverReachesTables()
{
    // An SDK that is not initialised refuses the sign-in with its own text.
    YLiveMgr::releaseLiveSdk();
    YTestLogCapture log;
    const YantoPromiseError error = settle(YLoginOutMgr::instance()->login("anchor01", "anchor123"));
    YLiveMgr::initLiveSdk();

    QVERIFY(error.status != 1);
    QCOMPARE(error.text, QStringLiteral("SDK not initialised"));
    QVERIFY(log.contains(QStringLiteral("登录LiveSDK")));
    QVERIFY(!log.contains(QStringLiteral("更新静态数据表")));
    QCOMPARE(YDataTableMgr::instance()->pendingCount(), 0);
    QVERIFY(tableFiles().isEmpty());
    QVERIFY(YantoServerBroadCast::instance()->isClosed());
    QTRY_COMPARE(m_fixture.sim().broadcastConnections("10010001"), 0);

    // The next sign-in starts from a cleared session and succeeds.
    YLoginOutMgr::instance()->clearSession();
    YDataTableMgr::instance()->reset();
    QVERIFY(!YLoginOutMgr::instance()->session().hasTicket());
    QCOMPARE(settle(YLoginOutMgr::instance()->login("anchor01", "anchor123")).status, 1);
}

void TestSessionMgr::eachExpirySendsOneRelogon()
{
    QCOMPARE(settle(YLoginOutMgr::instance()->login("viewer02", "viewer123")).status, 1);
    drain();
    QVERIFY(m_fixture.sim().expireSessions("10010102") > 0);
    // The live SDK's next sign-in takes the signature of the re-logon.
    YGlobalConfig::instance()->setValue("tlsSig", QStringLiteral("1.stale"));

    // The first request after expiry answers state 3; the manager renews on its own.
    YProtoMsg detail;
    detail.create("MyCmd.proto", "MyCmd.getUserDetail");
    detail.setBool("detail", false);
    detail.setString("userId", "10010102");
    // The re-logons are answered late enough for a second signal to come first.
    m_fixture.sim().setDelay("UserCmd.logon", 400, 2);
    const quint32 before = YClientSimFixture::sent();
    YTestLogCapture log;
    QSignalSpy expired(YantoServerComm::instance(), &YantoServerComm::sigSessionTimeLimit);
    settle(YantoServerComm::instance()->send("MyCmd.getUserDetail", &detail));
    QCOMPARE(expired.count(), 1);
    // A second signal in a row starts a second re-logon, but only once the first
    // has been answered: two at once may be answered out of order, and the older
    // session's cookie, which the server has replaced, would then be kept.
    emit YantoServerComm::instance()->sigSessionTimeLimit();
    QTest::qWait(150);
    QCOMPARE(YClientSimFixture::sent() - before, 2u); // the request and the first logon
    QTRY_COMPARE_WITH_TIMEOUT(YClientSimFixture::sent() - before, 3u, 5000); // and then the second
    drain();
    QVERIFY(log.contains(QStringLiteral("重试登录YantoServer")));

    int state = 0;
    YantoServerComm::instance()
        ->send("MyCmd.getUserDetail", &detail)
        .then([&state](const YantoServerResponse &r) { state = r.status; })
        .wait();
    QCOMPARE(state, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections("10010102"), 1, 5000);
    const QString sig = YGlobalConfig::instance()->value("tlsSig");
    QVERIFY(m_fixture.sim().verifyLiveSignature("10010102", sig));
    QCOMPARE(YLoginOutMgr::instance()->session().tlsSig(), sig);
}

void TestSessionMgr::signOut_data()
{
    QTest::addColumn<bool>("serverAnswers");
    QTest::newRow("server signs out") << true;
    QTest::newRow("sign-out fails") << false;
}

// A sign-out reaches the server and the SDK and ends the broadcast channel with the
// session; one that fails leaves the session going, channel included.
void TestSessionMgr::signOut()
{
    QFETCH(bool, serverAnswers);
    QCOMPARE(settle(YLoginOutMgr::instance()->login("anchor01", "anchor123")).status, 1);
    QVERIFY(GetILive()->isLogin());
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections("10010001"), 1, 5000);
    if (!serverAnswers)
        m_fixture.sim().failRequests("UserCmd.offline", 500, 1);
    const YantoPromiseError result = settle(YLoginOutMgr::instance()->logout());
    YantoServerBroadCast *channel = YantoServerBroadCast::instance().data();
    if (serverAnswers) {
        QCOMPARE(result.status, 1);
        QVERIFY(!GetILive()->isLogin());
        QVERIFY(!YLoginOutMgr::instance()->session().loggedIn());
        QVERIFY(channel->isClosed());
        // Signed out: the server no longer knows the session, and a second logout refuses.
        const YantoPromiseError again = settle(YLoginOutMgr::instance()->logout());
        QCOMPARE(again.text, QStringLiteral("LogoutError"));
        return;
    }
    QCOMPARE(result.text, QStringLiteral("LogoutError"));
    QVERIFY(YLoginOutMgr::instance()->session().loggedIn());
    QVERIFY(GetILive()->isLogin());
    // The channel still carries the session and still repairs a lost connection.
    QVERIFY(!channel->isClosed());
    channel->setReconnectIntervalMs(200);
    QVERIFY(m_fixture.sim().dropBroadcastConnections("10010001") > 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections("10010001"), 1, 5000);
    channel->setReconnectIntervalMs(5000);
}

void TestSessionMgr::singletonsTearDown()
{
    QPointer<YLoginOutMgr> manager(YLoginOutMgr::instance());
    QVERIFY(liveSingletonCount() >= 1);
    destroyAllSingletons();
    QVERIFY(manager.isNull());
    QCOMPARE(liveSingletonCount(), 0);
    // A fresh one still answers the expiry signal of the fresh request client.
    QVERIFY(YLoginOutMgr::instance() != nullptr);
    YTestLogCapture log;
    emit YantoServerComm::instance()->sigSessionTimeLimit();
    QVERIFY(log.contains(QStringLiteral("重试登录YantoServer")));
    drain();
}

QTEST_MAIN(TestSessionMgr)
#include "tst_session_mgr.moc"
