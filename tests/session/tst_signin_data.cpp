/*
 * Tests the client's sign-in data layer against an in-process simulator. It covers static-table
 * versions and cache names, table downloads and how they fail, own and guild detail fetches,
 * avatars, and nickname decoding. initTestCase starts the fixture and signs in once. init then
 * restores the HTTP timeout, clears simulator faults, resets the table manager and switches to a
 * fresh numbered data directory, so every test begins with no versions and no cached files. Tests
 * that need answers the simulator cannot give point the request client at a YCannedServer, and put
 * the simulator URL back before checking the result.
 */
#include "YCuteNumberMgr.h"
#include "YDataTableMgr.h"
#include "YFileUtil.h"
#include "YGiftListMgr.h"
#include "YHttpComm.h"
#include "YModelMgr.h"
#include "YSimDemoData.h"
#include "YUserStampMgr.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YCannedServer.h"
#include "support/YClientSimFixture.h"

#include "MyResp.pb.h"

#include <QDir>
#include <QImage>
#include <QNetworkReply>
#include <QtTest>

namespace {

// Lists only plain files in the configured table directory, so the counts below are counts of
// stored tables and ignore any subfolders.
QStringList tableFiles()
{
    return QDir(YGlobalConfig::instance()->value("dataTableDir")).entryList(QDir::Files);
}

} // namespace

class TestSigninData final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cacheNames();
    void tableNamesMatchTheServer();
    void shortVersionListIsMissingTables();
    void updateDownloadsOnlyWhatChanged();
    void failedDownloadRejectsAfterAllAnswers();
    void unsavableFileDoesNotFailUpdate();
    void stalledDownloadsGiveUp_data();
    void stalledDownloadsGiveUp();
    void wholeSignIn();
    void fetchDetail_data();
    void fetchDetail();
    void fetchUnionDetail_data();
    void fetchUnionDetail();
    void avatars_data();
    void avatars();
    void encodedNickNames_data();
    void encodedNickNames();
    void listsOfWrongLength_data();
    void listsOfWrongLength();

private:
    // A QCOMPARE that fails here returns from this helper only, so a failed sign-in is recorded
    // but the calling test goes on with whatever state the client has.
    void signIn(const QString &account, const QString &password);

    YClientSimFixture m_fixture;
    // One login object is kept for the whole run and reused by every signIn call.
    YantoLoginOut m_session;
    // Bumped by each init, giving run1, run2, and so on, so no test ever sees a table file cached
    // by an earlier one.
    int m_dataDirs = 0;
};

void TestSigninData::initTestCase()
{
    QVERIFY(m_fixture.start());
    // Gives the request client a session before the first test. Tests that need server-supplied
    // versions sign in again, because init's reset empties the version list.
    signIn("anchor01", "anchor123");
}

void TestSigninData::cleanupTestCase()
{
    // Stops the heartbeat and closes the broadcast channel that sign-in started, so neither keeps
    // running after the last test.
    YantoServerComm::instance()->stopHeartBeat();
    YantoServerBroadCast::instance()->close();
}

void TestSigninData::init()
{
    // stalledDownloadsGiveUp lowers the timeout to 300 ms; restoring it here keeps later rows and
    // tests from timing out on normal answers.
    YHttpComm::instance()->setTimeoutMs(YHttpComm::DefaultTimeoutMs);
    m_fixture.sim().clearFaults();
    // The reset comes before the directory switch, and both are needed for an empty start: reset
    // drops versions and flags, the new directory drops the files.
    YDataTableMgr::instance()->reset();
    m_fixture.useDataDir(QStringLiteral("run%1").arg(++m_dataDirs));
}

void TestSigninData::signIn(const QString &account, const QString &password)
{
    QCOMPARE(settle(m_session.login(account, password)).status, 1);
}

void TestSigninData::cacheNames()
{
    YDataTableMgr *tables = YDataTableMgr::instance();
    // 105 entries, all version 7, matching the 105 table names checked below. The version becomes
    // the query part of each address, giving "?7".
    tables->setVersions(QVector<int>(105, 7));
    const QString res = YGlobalConfig::instance()->value("yantoRes");

    const QString url = tables->downloadUrl("StampName");
    QCOMPARE(url, res + "/app/data/StampName?7");
    // The cache name is md5Upper of the full download address, version included, so a new version
    // yields a new file name rather than overwriting the old one.
    QCOMPARE(tables->cacheFileName("StampName"), md5Upper(url));
    QVERIFY(QRegularExpression("^[0-9A-F]{32}$").match(tables->cacheFileName("StampName")).hasMatch());
    QCOMPARE(tables->cachePath("StampName"),
             YGlobalConfig::instance()->value("dataTableDir") + md5Upper(url));
    // Same version, different table: the name is part of the address.
    QVERIFY(tables->cacheFileName("CS_CuteNumber") != tables->cacheFileName("CS_CuteNumberManager"));
    // A name outside the table list has no address and version -1, rather than failing.
    QCOMPARE(tables->downloadUrl("NoSuchTable"), QString());
    QCOMPARE(tables->version("NoSuchTable"), -1);
    QCOMPARE(YDataTableMgr::tableNames().size(), 105);
    QCOMPARE(YDataTableMgr::tableIndex("StampName"), 101);
    // The name is taken exactly as listed, comment-like prefix and all; tableIndex matches it at
    // position 38.
    QCOMPARE(YDataTableMgr::tableIndex("// Language"), 38);
}

void TestSigninData::tableNamesMatchTheServer()
{
    // Versions are matched to tables by position; one name out of place on either side
    // would load the wrong table's version.
    QCOMPARE(YDataTableMgr::tableNames(), YSimDemo::tableNames());
}

void TestSigninData::shortVersionListIsMissingTables()
{
    YDataTableMgr *tables = YDataTableMgr::instance();
    // Enough for "CS_GiftList" (4) and the cute numbers (21, 22), not for 37 and 101.
    tables->setVersions(QVector<int>(30, 1));
    QCOMPARE(tables->version("StampName"), -1);
    QCOMPARE(tables->cachePath("StampName"), QString());
    QCOMPARE(tables->cachePath("ResultStatus"), QString());

    const auto update = tables->update();
    // Update would fetch five tables; only the three whose positions fall inside the short list
    // are queued, and the other two are skipped rather than failed.
    QCOMPARE(tables->pendingCount(), 3);
    QCOMPARE(settle(update).status, 1);
    QCOMPARE(tableFiles().size(), 3);
    // Nothing to load from for the missing ones; loading them just fails.
    QVERIFY(!YUserStampMgr::instance()->load(tables->cachePath("StampName")));
}

void TestSigninData::updateDownloadsOnlyWhatChanged()
{
    YDataTableMgr *tables = YDataTableMgr::instance();
    // Signing in again reloads the versions that init's reset cleared.
    signIn("anchor01", "anchor123");

    auto update = tables->update();
    QCOMPARE(tables->pendingCount(), 5);
    QCOMPARE(settle(update).status, 1);
    const QStringList first = tableFiles();
    QCOMPARE(first.size(), 5);

    // Same versions: every file is cached, nothing is fetched, nothing is emitted.
    QSignalSpy finished(tables, &YDataTableMgr::sigUpdateFinished);
    update = tables->update();
    QCOMPARE(tables->pendingCount(), 0);
    QCOMPARE(settle(update).status, 1);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(tableFiles(), first);

    const int stampVersion = tables->version("StampName");
    // Raising the version on the simulator and signing in again brings the new number in. Because
    // the address carries the version, StampName gets a cache name not yet on disk.
    QVERIFY(m_fixture.sim().setTableVersion("StampName", stampVersion + 1));
    signIn("anchor01", "anchor123");
    QCOMPARE(tables->version("StampName"), stampVersion + 1);
    const QString fresh = tables->cacheFileName("StampName");
    QVERIFY(!first.contains(fresh));

    update = tables->update();
    QCOMPARE(tables->pendingCount(), 1);
    QCOMPARE(settle(update).status, 1);
    const QStringList after = tableFiles();
    // Six files: the five from the first update plus the fresh StampName, since update never
    // deletes a superseded file.
    QCOMPARE(after.size(), 6); // the old file stays
    QVERIFY(after.contains(fresh));
    QVERIFY(YUserStampMgr::instance()->load(tables->cachePath("StampName")));
}

void TestSigninData::failedDownloadRejectsAfterAllAnswers()
{
    YDataTableMgr *tables = YDataTableMgr::instance();
    signIn("anchor01", "anchor123");
    // Only ResultStatus answers 404; the other four downloads succeed.
    m_fixture.sim().failRequests("/app/data/ResultStatus", 404);

    const auto update = tables->update();
    QCOMPARE(tables->pendingCount(), 5);
    const YantoPromiseError error = settle(update);
    QCOMPARE(error.text, QStringLiteral("更新静态表出错"));
    // A failed table download rejects with status 0 and the fixed text above, not with the HTTP
    // code.
    QCOMPARE(error.status, 0);
    // Rejected only once every answer was in: the four good tables are stored.
    QCOMPARE(tables->pendingCount(), 0);
    QCOMPARE(tableFiles().size(), 4);
    QVERIFY(!QFile::exists(tables->cachePath("ResultStatus")));
    QVERIFY(!tables->allOk());

    // reset clears both the failure flag and the version list, which is what init relies on.
    tables->reset();
    QVERIFY(tables->allOk());
    QVERIFY(tables->versions().isEmpty());
}

void TestSigninData::unsavableFileDoesNotFailUpdate()
{
    YDataTableMgr *tables = YDataTableMgr::instance();
    signIn("anchor01", "anchor123");
    // A plain file where the folder should be: nothing can be stored below it.
    QFile blocker(m_fixture.dataPath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    YGlobalConfig::instance()->setValue("dataTableDir", blocker.fileName() + "/tables/");

    const auto update = tables->update();
    QCOMPARE(tables->pendingCount(), 5);
    // A file that cannot be stored does not fail the update: it resolves 1 and allOk stays true,
    // and the only sign of the failure is the missing file.
    QCOMPARE(settle(update).status, 1);
    QVERIFY(tables->allOk());
    QVERIFY(!QFile::exists(tables->cachePath("StampName")));
    QVERIFY(!YUserStampMgr::instance()->load(tables->cachePath("StampName")));
}

void TestSigninData::stalledDownloadsGiveUp_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("path");
    QTest::newRow("gift picture") << "gift" << "/app/logo/gift/";
    QTest::newRow("avatar") << "avatar" << "/app/logo/user/";
    QTest::newRow("static tables") << "tables" << "/app/data/";
}

void TestSigninData::stalledDownloadsGiveUp()
{
    QFETCH(QString, what);
    QFETCH(QString, path);
    signIn("anchor01", "anchor123");
    // With a 300 ms timeout against a 20000 ms server delay, each row must settle well inside the
    // 5000 ms bound checked at the end.
    YHttpComm::instance()->setTimeoutMs(300);
    m_fixture.sim().setDelay(path, 20000);

    QElapsedTimer clock;
    clock.start();
    YantoPromiseError error;
    if (what == "gift") {
        const QUrl url(YGiftListMgr::instance()->imageUrl("1001"));
        error = settle(YHttpComm::instance()->get(url));
        QCOMPARE(error.text, QStringLiteral("Http_get_error"));
        // The stalled request is aborted when the guard fires, so its status is Qt's cancellation
        // code, not a server answer.
        QCOMPARE(error.status, int(QNetworkReply::OperationCanceledError));
    } else if (what == "avatar") {
        YUserInfo user;
        QCOMPARE(settle(user.fetchDetail("10010001")).status, 1);
        error = settle(user.getLogo());
        QCOMPARE(error.text, QStringLiteral("获取logo失败"));
        QVERIFY(!user.logoLoaded());
    } else {
        error = settle(YDataTableMgr::instance()->update());
        QCOMPARE(error.text, QStringLiteral("更新静态表出错"));
    }
    // Given up after the guard, not left pending until the server answers.
    QVERIFY2(error.status != 1 && error.status != -999, qPrintable(error.text));
    QVERIFY(clock.elapsed() < 5000);
}

void TestSigninData::wholeSignIn()
{
    // A status text the server's table replaces and one only the local file has.
    YReturnStatus::instance()->setEntry(11, "local", "本地文字", "本地文字", "local");
    // Entry 11 is set locally but is also in the server's table; 98765 exists only here. The
    // checks below show which source wins for each.
    YReturnStatus::instance()->setEntry(98765, "onlyLocal", "只在本地", "只在本地", "only");

    YDataTableMgr *tables = YDataTableMgr::instance();
    YantoLoginOut session;
    // Each step waits for the one before: update needs the versions from login, and loadAll reads
    // the files that update stored, so loading earlier would find nothing.
    const auto chain = session.login("anchor01", "anchor123")
                           .then([tables] { return tables->update(); })
                           .then([] { return YModelMgr::instance()->refreshSelf(); })
                           .then([tables] { tables->loadAll(); });
    QCOMPARE(settle(chain).status, 1);

    YUserInfo &self = YModelMgr::instance()->self();
    QCOMPARE(self.userId(), QStringLiteral("10010001"));
    QCOMPARE(self.nikeName(), QStringLiteral("小燕子"));
    QCOMPARE(self.firstLetter(), QStringLiteral("X"));
    QCOMPARE(self.liveLevel(), 8);
    QCOMPARE(self.level(), 12);

    const YGiftListMgr *gifts = YGiftListMgr::instance();
    QVERIFY(gifts->gifts().contains("1001"));
    QCOMPARE(gifts->giftName("1101"), QStringLiteral("恶魔"));
    QCOMPARE(gifts->gift("1101").pranktype, 1);
    QVERIFY(!gifts->gifts().contains("1202")); // invalid row
    QVERIFY(gifts->gifts().contains("1201"));  // expired gifts load; the panel hides them
    QCOMPARE(YUserStampMgr::instance()->stamps().value("3").price30, 50);
    QCOMPARE(YUserStampMgr::instance()->stamps().value("3").price60, 0);
    QCOMPARE(YUserStampMgr::instance()->stamps().value("1").price60, 180);
    QCOMPARE(YCuteNumberMgr::instance()->cuteNumber("10010001").cutenumber, QStringLiteral("888888"));
    QVERIFY(!YCuteNumberMgr::instance()->hasCuteNumber("10010104")); // expired
    QVERIFY(!YCuteNumberMgr::instance()->cuteIcon("1").iconUrl.isEmpty());

    QVERIFY(YReturnStatus::instance()->text(11, 0) != QStringLiteral("本地文字"));
    QVERIFY(!YReturnStatus::instance()->text(11, 0).isEmpty());
    QCOMPARE(YReturnStatus::instance()->text(98765, 0), QStringLiteral("只在本地"));
    QCOMPARE(YReturnStatus::instance()->text(-200, 0), QStringLiteral("网络错误"));

    // Pictures and icons arrive in the background.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(gifts->imagePath("1001")), 5000);
    // loadAll only starts picture and icon downloads, so these paths are polled rather than
    // checked at once.
    const QString icon = YCuteNumberMgr::instance()->cuteIcon("1").localPath;
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(icon), 5000);
    QVERIFY(!QImage(gifts->imagePath("1001")).isNull());
}

void TestSigninData::fetchDetail_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("nickName");
    QTest::addColumn<QString>("stampNickName");
    QTest::addColumn<int>("stampId");
    QTest::addColumn<int>("status");

    // The stamp giver's nickname arrives percent-encoded.
    QTest::newRow("stamped anchor") << "10010001" << "小燕子" << "Alice" << 2 << 1;
    QTest::newRow("chinese name") << "10010103" << "李小龙" << "" << 0 << 1;
    QTest::newRow("blank in name") << "10010105" << "王五 Wang" << "" << 0 << 1;
    // For an unknown user the error text must equal the status table's text for the returned code
    // 20, and no change signal fires. The requested id is still stored.
    QTest::newRow("unknown user") << "99999999" << "" << "" << 0 << 20;
}

void TestSigninData::fetchDetail()
{
    QFETCH(QString, userId);
    QFETCH(QString, nickName);
    QFETCH(QString, stampNickName);
    QFETCH(int, stampId);
    QFETCH(int, status);

    YUserInfo user;
    QSignalSpy changed(&user, &YUserBaseInfo::sigDataChanged);
    const YantoPromiseError error = settle(user.fetchDetail(userId));
    QCOMPARE(error.status, status);
    QCOMPARE(user.userId(), userId);
    QCOMPARE(user.nikeName(), nickName);
    QCOMPARE(user.stampNickName(), stampNickName);
    QCOMPARE(user.stampId(), stampId);
    if (status != 1) {
        QCOMPARE(error.text, YReturnStatus::instance()->text(status, 0));
        QCOMPARE(changed.count(), 0);
        return;
    }
    // setNikeName and the seven level setters each announce the change.
    QCOMPARE(changed.count(), 8);
}

void TestSigninData::fetchUnionDetail_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("unionId");
    QTest::addColumn<int>("jobId");
    QTest::addColumn<int>("status");

    QTest::newRow("member") << "10010001" << "20001" << 20 << 1;
    QTest::newRow("no job in the answer") << "10010102" << "20001" << 30 << 1;
    QTest::newRow("unknown guild") << "10010001" << "29999" << 0 << 200;
}

void TestSigninData::fetchUnionDetail()
{
    QFETCH(QString, userId);
    QFETCH(QString, unionId);
    QFETCH(int, jobId);
    QFETCH(int, status);

    YUserInfo user;
    QSignalSpy changed(&user, &YUserBaseInfo::sigDataChanged);
    const YantoPromiseError error = settle(user.fetchUnionDetail(userId, unionId));
    QCOMPARE(error.status, status);
    QCOMPARE(user.unionJobId(), jobId);
    QCOMPARE(changed.count(), 0); // plain assignments
    if (status == 1) {
        QVERIFY(!user.nikeName().isEmpty());
        // A successful guild fetch leaves the default picture path in place; it does not download
        // an avatar.
        QCOMPARE(user.logoPath(), QStringLiteral("skin/default_logo.png"));
    }
}

void TestSigninData::avatars_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<int>("logoTime");
    QTest::addColumn<bool>("downloaded");

    QTest::newRow("uploaded avatar") << "10010001" << 3 << true;
    // logoTime -1 marks an avatar fetched from an outside address, and it is still downloaded.
    QTest::newRow("outside address") << "10010002" << -1 << true;
    // With logoTime 0 nothing is fetched: getLogo still resolves 1, with the default skin path.
    QTest::newRow("no avatar") << "10010003" << 0 << false;
}

void TestSigninData::avatars()
{
    QFETCH(QString, userId);
    QFETCH(int, logoTime);
    QFETCH(bool, downloaded);

    YUserInfo user;
    QCOMPARE(settle(user.fetchDetail(userId)).status, 1);
    QCOMPARE(user.logoTime(), logoTime);

    QString path;
    QCOMPARE(settle(user.getLogo().then([&path](const QString &p) { path = p; })).status, 1);
    QCOMPARE(path, user.logoPath());
    QCOMPARE(user.logoLoaded(), downloaded);
    if (!downloaded) {
        QCOMPARE(path, QStringLiteral("skin/default_logo.png"));
        return;
    }
    const QString own = YGlobalConfig::instance()->value("userid");
    // Avatars are stored under the signed-in user's folder. For example, with own id 10010001
    // fetching 10010002, the path is userPath + "10010001/logo/users/10010002.jpg".
    QCOMPARE(path, YGlobalConfig::instance()->value("userPath") + own + "/logo/users/" + userId + ".jpg");
    QVERIFY(!QImage(path).isNull());
}

void TestSigninData::encodedNickNames_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("stampNick");
    QTest::addColumn<QString>("expectedNick");
    QTest::addColumn<QString>("expectedStampNick");
    QTest::addColumn<QString>("letter");

    // The stamp nickname is decoded like the nickname, and the first letter is taken from the
    // decoded name. The third row keeps text whose percent signs start no valid escape unchanged.
    QTest::newRow("encoded") << "%E5%BC%A0%E4%B8%89" << "%E6%9D%8E%20A" << "张三" << "李 A" << "Z";
    QTest::newRow("plain") << "Tom" << "小燕子" << "Tom" << "小燕子" << "T";
    QTest::newRow("percent sign that is no escape") << "100%开心" << "50%" << "100%开心" << "50%" << "1";
}

void TestSigninData::encodedNickNames()
{
    QFETCH(QString, nick);
    QFETCH(QString, stampNick);
    QFETCH(QString, expectedNick);
    QFETCH(QString, expectedStampNick);
    QFETCH(QString, letter);

    MyResp::getUserDetailResp answer;
    answer.set_nickname(nick.toStdString());
    answer.set_stampnickname(stampNick.toStdString());
    answer.set_stampid(1);
    YCannedServer server;
    // The canned server answers with status 1 and this serialized body, under the id the named
    // response type maps to.
    server.setAnswer(quint16(protoIdForName("MyResp.getUserDetailResp")), 1,
                     QByteArray::fromStdString(answer.SerializeAsString()));
    const QUrl simUrl = YantoServerComm::instance()->url();
    YantoServerComm::instance()->setUrl(server.url());

    YUserInfo user;
    const YantoPromiseError error = settle(user.fetchDetail("10010001"));
    // The simulator URL is restored before any QCOMPARE, because a failing check returns at once
    // and would otherwise leave later tests talking to the canned server.
    YantoServerComm::instance()->setUrl(simUrl.toString());
    QCOMPARE(error.status, 1);
    QCOMPARE(user.nikeName(), expectedNick);
    QCOMPARE(user.stampNickName(), expectedStampNick);
    QCOMPARE(user.firstLetter(), letter);
}

void TestSigninData::listsOfWrongLength_data()
{
    QTest::addColumn<bool>("guild");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("text");

    // A list of length 0 and one of length 2 are both rejected with status 0, and the text reads
    // "more than one result" even for the empty case.
    QTest::newRow("guild answer empty") << true << 0 << "getUnionDetail more than one result";
    QTest::newRow("guild answer of two") << true << 2 << "getUnionDetail more than one result";
    QTest::newRow("avatar address answer empty") << false << 0 << "getDetail more than one result";
    QTest::newRow("avatar address answer of two") << false << 2 << "getDetail more than one result";
}

void TestSigninData::listsOfWrongLength()
{
    QFETCH(bool, guild);
    QFETCH(int, entries);
    QFETCH(QString, text);

    YCannedServer server;
    if (guild) {
        MyResp::getUnionUserOptListResp answer;
        for (int i = 0; i < entries; ++i)
            answer.add_list()->set_userid("10010001");
        server.setAnswer(quint16(protoIdForName("MyResp.getUnionUserOptListResp")), 1,
                         QByteArray::fromStdString(answer.SerializeAsString()));
    } else {
        MyResp::getUserOptListResp answer;
        for (int i = 0; i < entries; ++i)
            answer.add_list()->set_thirdiconurl("http://127.0.0.1:1/x");
        server.setAnswer(quint16(protoIdForName("MyResp.getUserOptListResp")), 1,
                         QByteArray::fromStdString(answer.SerializeAsString()));
    }
    const QUrl simUrl = YantoServerComm::instance()->url();
    YantoServerComm::instance()->setUrl(server.url());

    YUserInfo user;
    // Passing -1 as the logo time takes the outside-address path, which asks for the user list the
    // canned server answers here.
    user.setUserId("10010002");
    const YantoPromiseError error =
        guild ? settle(user.fetchUnionDetail("10010002", "20002")) : settle(user.updateLogo("10010002", -1));
    YantoServerComm::instance()->setUrl(simUrl.toString());
    QCOMPARE(error.text, text);
    QCOMPARE(error.status, 0);
}

// QtTest runs the private slots in declaration order, so initTestCase's fixture start and sign-in
// come before every test, and init runs before each.
QTEST_MAIN(TestSigninData)
#include "tst_signin_data.moc"
