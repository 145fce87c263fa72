// The chat and event feeds on a small host widget, with the engine signed in to
// the in-process simulator and other members on its relay.
#include "YConnMicUserAvatars.h"
#include "YCuteNumberMgr.h"
#include "YDataTableMgr.h"
#include "YDialogs.h"
#include "YFeedHeaderLine.h"
#include "YGiftListMgr.h"
#include "YLiveIcon.h"
#include "YLiveListItem.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YPrankMenu.h"
#include "YUserInfo.h"
#include "YUserStampMgr.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YProgramSession.h"
#include "support/YHttpDrain.h"
#include "support/YLivePeer.h"

#include "YRoomTestHost.h"

#include "LiveResult.pb.h"
#include "RoomResult.pb.h"
#include "UserResult.pb.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTextLayout>
#include <QToolTip>

#include <climits>
#include <QtTest>

#include <optional>

namespace {

// Id of the account signed in as host01; pushes are addressed to it, and several tests also use it
// as a member, a sender or a gift receiver.
const QString OwnId = QStringLiteral("10010003"); // host01, 主持人阿杰
// Room id used when entering and leaving the guild room; the SDK room id is derived from it
// through YLiveMgr::sdkRoomId.
const QString Room = QStringLiteral("30001");

// Texts of a line's labels and the badges' kinds, left to right.
QStringList lineTexts(QWidget *line)
{
    // Reads three shapes of line. A bare QLabel gives its text as one entry. A YFeedHeaderLine
    // gives one entry per painted part. Any other widget gives one entry per widget in its layout.
    // Badges come out as kind plus size, so tests can compare a whole line as one list.
    QStringList out;
    if (auto *single = qobject_cast<QLabel *>(line))
        return {single->text()};
    // A chat header draws its pieces itself.
    if (auto *header = qobject_cast<YFeedHeaderLine *>(line)) {
        for (int i = 0; i < header->partCount(); ++i) {
            const YFeedHeaderLine::Part &part = header->part(i);
            // A live-level part reads as "live:" plus its level text, and a text part reads as its
            // text. Any other part reads as "picture:WxH" from its fixed size, or as an empty
            // string when its picture is null. Callers strip those empty entries with
            // removeAll(QString()).
            if (part.kind == YFeedHeaderLine::PartKind::LiveLevel)
                out << QStringLiteral("live:") + part.text;
            else if (part.kind == YFeedHeaderLine::PartKind::Text)
                out << part.text;
            else
                out << (!part.picture.isNull()
                            ? QStringLiteral("picture:%1x%2").arg(part.fixedSize.width()).arg(part.fixedSize.height())
                            : QString());
        }
        // Header lines return here, so their layout, if any, is never walked.
        return out;
    }
    // The layout is checked on every pass, so a line without one yields an empty list. Items that
    // are not widgets give a null widget, which no qobject_cast matches, so they add nothing.
    for (int i = 0; line->layout() && i < line->layout()->count(); ++i) {
        QWidget *w = line->layout()->itemAt(i)->widget();
        // A label showing a pixmap is reported by its on-screen size, such as "picture:25x14" for
        // a stamp. A label without one is reported by its text. A button is reported as
        // "button:80x32", so geometry is compared instead of the image.
        if (auto *icon = qobject_cast<YLiveIcon *>(w))
            out << QStringLiteral("live:") + icon->levelText();
        else if (auto *label = qobject_cast<QLabel *>(w))
            out << (!label->pixmap().isNull()
                        ? QStringLiteral("picture:%1x%2").arg(label->width()).arg(label->height())
                        : label->text());
        else if (auto *button = qobject_cast<QPushButton *>(w))
            out << QStringLiteral("button:%1x%2").arg(button->width()).arg(button->height());
    }
    return out;
}

// The words of a line, without the marks that isolate the names in it.
QStringList bare(const QStringList &texts)
{
    // Strips U+2068 and U+2069, the first-strong and pop directional isolate marks that the feed
    // wraps around names, so expected strings can be written without them.
    QStringList out;
    // The loop variable is a copy, so remove() edits it and leaves the caller's list untouched.
    for (QString text : texts)
        out << text.remove(QChar(0x2068)).remove(QChar(0x2069));
    return out;
}

// Whether the line's own text after `at` reads left to right, after everything
// before it, as a left-to-right label lays it out.
bool ownTextReadsOn(const QLabel *label, int at)
{
    // Lays the label's text out again with the label's font and direction, to find where each
    // cursor position lands on screen.
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setTextDirection(label->layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A very wide line keeps the whole text on one row, so x positions can be compared without
    // wrapping getting in the way.
    line.setLineWidth(100000);
    layout.endLayout();
    // Starts at the right-most position reached by anything before `at`. When `at` is 0 the loop
    // does not run and -1 lets the first position pass.
    qreal before = -1;
    for (int i = 0; i < at; ++i)
        before = qMax(before, line.cursorToX(i));
    qreal previous = before;
    // Each later position must be at or right of the one before it. A step back means a
    // right-to-left run from the name has pulled the line's own words out of order.
    for (int i = at; i < label->text().size(); ++i) {
        const qreal x = line.cursorToX(i);
        if (x < previous)
            return false;
        previous = x;
    }
    return true;
}

// Creates a user with the given levels and stamp and registers it with the engine's member model,
// which is the only way the feed knows a sender. The pointer is returned so a test can set more
// fields, such as the union job or sex, before sending.
YUserInfo *member(const QString &id, const QString &nick, int vip = 0, int fun = 0, int live = 0, int stamp = 0)
{
    auto *user = new YUserInfo;
    user->setUserId(id);
    user->setNikeName(nick);
    user->setVipLevel(vip);
    user->setFunLevel(fun);
    user->setLiveLevel(live);
    user->setStampId(stamp);
    YLiveMgrTestPeer::state(YLiveMgr::instance()).memberModel.addUser(user);
    return user;
}

} // namespace

// QtTest runs each private slot in declaration order. initTestCase runs once, init runs before
// every test, and cleanupTestCase runs once at the end. Every test shares one signed-in session
// and one host window.
class TestRoomFeed final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void chatText_data();
    void chatText();
    void chatHeaderBadges_data();
    void chatHeaderBadges();
    void lineLooks();
    void headerWidthRule_data();
    void headerWidthRule();
    void stampBadgesAreRound();
    void feedLimits();
    void sendingTrimsEnds_data();
    void sendingTrimsEnds();
    void enterAndLeaveBroadcasts_data();
    void enterAndLeaveBroadcasts();
    void shareAndFollow();
    void stampBroadcasts_data();
    void stampBroadcasts();
    void giftBroadcasts();
    void percentSignsInNames_data();
    void percentSignsInNames();
    void prankAndMicLines();
    void linesOfMembersWhoLeft();
    void chatFromAnotherClient();
    void emptyHostSeat();
    void hostileNames_data();
    void hostileNames();
    void giftCountsShown_data();
    void giftCountsShown();
    void enterWithoutFields_data();
    void enterWithoutFields();
    void chatInputIsLimited();
    void chatLimitAndFailedSends();

private:
    // Sends `message` from the simulator to the host's own user, expects exactly one delivery, and
    // waits up to 5 s. `lines` is the total number of event lines expected, not the number added,
    // so successive pushes pass 1, 2, 3.
    void push(const google::protobuf::Message &message, int lines);
    // The engine in the guild room and its SDK room, as the window is after joining.
    void enterChannelRoom();
    // Sends RoomCmd.leave, blocks until it has gone, then clears the engine's inRoom flag so later
    // tests start outside the room.
    void leaveChannelRoom();
    // The newest line of the event feed. Callers use it only after a push or a slot call has added
    // a line.
    QWidget *lastEvent() const { return m_host->widget_publicMsg->widgets().back(); }

    // Runs the in-process simulator; its ports give the business and live endpoints that peers and
    // the SDK connect to.
    YClientSimFixture m_fixture;
    // Records message boxes instead of showing them; tests read the recorded title and text.
    YDialogRecorder m_dialogs;
    YantoLoginOut m_session;
    QTemporaryDir m_sdkDir;
    // WebSocket address of the simulator's live relay, shared by the engine's SDK and by YLivePeer
    // viewers.
    QUrl m_relay;
    // Created only once login and the data tables are ready, and destroyed before the session
    // ends.
    std::unique_ptr<YRoomTestHost> m_host;
};

void TestRoomFeed::initTestCase()
{
    // The SDK is pointed at the relay before initLiveSdk, so the SDK starts against the
    // simulator's relay.
    QVERIFY(m_fixture.start());
    m_relay = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_fixture.sim().ports().live));
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();
    YGlobalConfig::instance()->setValue("uidir", QDir::current().absoluteFilePath("skin"));

    setDialogHandler(&m_dialogs);
    // Status 1 is taken as success. The broadcast connection must then be up before any test
    // pushes, or sendBroadcast would find no connection for OwnId.
    QCOMPARE(settle(m_session.login("host01", "host123")).status, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(OwnId), 1, 5000);
    drain();
    YDataTableMgr *tables = YDataTableMgr::instance();
    // The stamp, gift and cute-number tables are loaded from the cache this update fills. They
    // supply the stamp names, gift names and cute numbers that the expected lines contain.
    QCOMPARE(settle(tables->update()).status, 1);
    QVERIFY(YUserStampMgr::instance()->load(tables->cachePath("StampName")));
    QVERIFY(YGiftListMgr::instance()->load(tables->cachePath("CS_GiftList")));
    QVERIFY(YCuteNumberMgr::instance()->loadNumbers(tables->cachePath("CS_CuteNumberManager")));
    QCOMPARE(settle(YLiveMgr::instance()->loginLiveSdk()).status, 1);

    // connectEngine ties the host to the engine. The broadcast signal is wired separately to the
    // feed's slot, which is the path every push takes into the event feed.
    m_host = std::make_unique<YRoomTestHost>();
    m_host->connectEngine();
    connect(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast, m_host->feed,
            &YLiveFeedArea::sltRecvBroadCast);
    m_host->show();
}

void TestRoomFeed::init()
{
    // Starting each test with no members and in room kind 2 (the guild room in the badge tests)
    // keeps one test's users out of the next. Clearing both feeds lets counts start at zero.
    YLiveMgr *mgr = YLiveMgr::instance();
    YLiveMgrTestPeer::state(mgr).memberModel.clear();
    YLiveMgrTestPeer::state(mgr).roomKind = 2;
    m_host->widget_liveRoomChat->clearWidgets();
    m_host->widget_publicMsg->clearWidgets();
    m_dialogs.clear();
}

void TestRoomFeed::cleanupTestCase()
{
    // The host goes first, so no widget is still wired to the engine when the session ends.
    m_host.reset();
    endSignedInSession(m_session);
}

void TestRoomFeed::push(const google::protobuf::Message &message, int lines)
{
    QCOMPARE(m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), message), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->widget_publicMsg->count(), lines, 5000);
}

void TestRoomFeed::enterChannelRoom()
{
    // The engine's state is set as the window would have it after joining. enterRoom's result is
    // then checked separately.
    YLiveMgr *engine = YLiveMgr::instance();
    auto &engineState = YLiveMgrTestPeer::state(engine);
    engineState.roomId = Room;
    engineState.roomKind = 2;
    engineState.unionId = QStringLiteral("20001");
    engineState.inRoom = true;
    // The continuation rethrows any status other than 1 or 52 as an error. settle therefore
    // reports 1 only when one of those two came back.
    QCOMPARE(settle(engine->enterRoom(Room).then([](const YantoServerResponse &r) {
                 if (r.status != 1 && r.status != 52)
                     throw YantoPromiseError{QString(), r.status};
             })).status,
             1);
    // A QCOMPARE failure here only returns from this helper, which is why callers check
    // QTest::currentTestFailed afterwards.
    QCOMPARE(settle(engine->createSdkRoom(YLiveMgr::sdkRoomId(Room), Room, "livePcUser", -1)).status, 1);
}

void TestRoomFeed::leaveChannelRoom()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YProtoMsg leave;
    // The request is built from the proto by name and carries only the room id.
    leave.create("RoomCmd.proto", "RoomCmd.leave");
    leave.setString("roomId", Room);
    YantoServerComm::instance()->send("RoomCmd.leave", &leave).wait();
    YLiveMgrTestPeer::state(engine).inRoom = false;
}

// ---- chat

void TestRoomFeed::chatText_data()
{
    // Each row gives the raw chat text sent and the text the message label should show.
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "晚上好" << "晚上好";
    // Text from the first "**&*&&**" marker on is cut, so only "前半" is shown even though the
    // marker appears twice.
    QTest::newRow("marker in the middle") << "前半**&*&&**后半**&*&&**尾" << "前半";
    // A JSON object whose "text" is a string shows that string. A number text and a JSON array
    // stay as sent.
    QTest::newRow("JSON with a string text") << R"({"text":"来自手机","userId":"1"})" << "来自手机";
    QTest::newRow("JSON with a number text") << R"({"text":12})" << R"({"text":12})";
    QTest::newRow("JSON array") << R"(["text"])" << R"(["text"])";
    QTest::newRow("line feeds removed") << "第一行\n第二行\n" << "第一行第二行";
    // Tags and paths stay literal because the label is plain text; chatText checks textFormat for
    // that reason.
    QTest::newRow("markup stays text") << "<b>粗</b><img src=\"/etc/passwd\">" << "<b>粗</b><img src=\"/etc/passwd\">";
}

void TestRoomFeed::chatText()
{
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    // Each accepted message adds two widgets, a header line and a text line, so one message gives
    // a count of 2.
    member("10010101", QStringLiteral("张三"));
    m_host->feed->sltNewLiveRoomMsg("10010101", 1700000000, sent, QString());
    QCOMPARE(m_host->widget_liveRoomChat->count(), 2);
    auto *text = qobject_cast<QLabel *>(m_host->widget_liveRoomChat->widgets().back());
    QVERIFY(text);
    QCOMPARE(text->text(), shown);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QVERIFY(text->wordWrap());
    // A sender the room does not know shows nothing.
    m_host->feed->sltNewLiveRoomMsg("10010199", 1700000000, sent, QString());
    QCOMPARE(m_host->widget_liveRoomChat->count(), 2);
    // Ids that are never members are shown by their number, and stay out of the members.
    const QString time = QDateTime::fromSecsSinceEpoch(1700000000).toString("HH:mm:ss");
    // The id 17529427 is the first of the range that enterAndLeaveBroadcasts excludes. Here it
    // still gets a header, with "(17529427)" in place of a name, and widgets 2 and 3 are its
    // header and text.
    m_host->feed->sltNewLiveRoomMsg("17529427", 1700000000, sent, QString());
    QCOMPARE(m_host->widget_liveRoomChat->count(), 4);
    QCOMPARE(lineTexts(m_host->widget_liveRoomChat->widgets().at(2)), (QStringList{"(17529427)", time}));
    QCOMPARE(qobject_cast<QLabel *>(m_host->widget_liveRoomChat->widgets().back())->text(), shown);
    // The message must not register such a sender, or later lines would treat it as a room member.
    QVERIFY(!YLiveMgr::instance()->m_memberModel.hasUser("17529427"));
}

void TestRoomFeed::chatHeaderBadges_data()
{
    // Room kind 2 is the guild room, whose header adds the leading 14x14 picture and the fan club
    // part. Room kind 1 has neither.
    QTest::addColumn<int>("roomKind");
    QTest::addColumn<QString>("fansClub");
    QTest::addColumn<QStringList>("header");
    const QString time = QDateTime::fromSecsSinceEpoch(1700000000).toString("HH:mm:ss");
    // The member below has VIP 3, fun 5, live 5 and stamp 2. That yields VIP, a 25x14 picture,
    // "live:5", the stamp name 人气王, the nick, the bracketed number and the time, in that order.
    QTest::newRow("guild room, fans club")
        << 2 << "燕子团"
        << QStringList{"picture:14x14", "VIP", "picture:25x14", "live:5", "人气王", "燕子团", "小燕子", "(888888)",
                       time};
    QTest::newRow("own room, no club")
        << 1 << "" << QStringList{"VIP", "picture:25x14", "live:5", "人气王", "小燕子", "(888888)", time};
}

void TestRoomFeed::chatHeaderBadges()
{
    QFETCH(int, roomKind);
    QFETCH(QString, fansClub);
    QFETCH(QStringList, header);
    YLiveMgrTestPeer::state(YLiveMgr::instance()).roomKind = roomKind;
    // Union job 20 and sex 2 are set after member() returns, through the returned pointer, before
    // the message is drawn.
    YUserInfo *user = member("10010001", QStringLiteral("小燕子"), 3, 5, 5, 2);
    user->setUnionJobId(20);
    user->setSex(2);
    m_host->feed->sltNewLiveRoomMsg("10010001", 1700000000, "hi", fansClub);
    QStringList texts = lineTexts(m_host->widget_liveRoomChat->widgets().front());
    // The cute-number icon is only there when its picture is cached.
    texts.removeAll(QString());
    QCOMPARE(texts, header);
    // Somebody without badges or cute number: the id in brackets.
    member("10010104", QStringLiteral("Bob_99"));
    m_host->feed->sltNewLiveRoomMsg("10010104", 1700000000, "hi", QString());
    // Widget 2 is the second message's header. Widgets 0 and 1 belong to the first message.
    texts = lineTexts(m_host->widget_liveRoomChat->widgets().at(2));
    if (roomKind == 2)
        QCOMPARE(texts.takeFirst(), QString()); // a job without a waistcoat: an empty label
    QCOMPARE(texts, (QStringList{"Bob_99", "(10010104)", header.last()}));
}

// Labels take their font and colour from the list: a lost look shows as the
// default font and palette.
void TestRoomFeed::lineLooks()
{
    // Room kind 1 keeps the header free of the guild-room picture.
    YLiveMgrTestPeer::state(YLiveMgr::instance()).roomKind = 1;
    member("10010001", QStringLiteral("小燕子"), 3, 0, 0, 0);
    member("10010104", QStringLiteral("Bob_99"));
    // Three lines are built: a chat header and text, a prank line, and a mic-control line. The
    // last two go to the event feed at indexes 0 and 1.
    m_host->feed->sltNewLiveRoomMsg("10010001", 1700000000, "hi", QStringLiteral("燕子团"));
    m_host->feed->sltSelectedPrankItem("10010104", QStringLiteral("唱歌"));
    m_host->feed->addMicControlLine(true);

    // The header paints its parts, so their font and colour are read from the part accessors, not
    // from child labels.
    auto *header = qobject_cast<YFeedHeaderLine *>(m_host->widget_liveRoomChat->widgets().at(0));
    QVERIFY(header);
    QWidget *text = m_host->widget_liveRoomChat->widgets().at(1);
    QWidget *prank = m_host->widget_publicMsg->widgets().at(0);
    QWidget *mic = m_host->widget_publicMsg->widgets().at(1);
    // The font and colour a line shows a text in; the header draws its own.
    auto lookOf = [header](QWidget *line, const QString &shown) -> std::optional<QPair<QFont, QColor>> {
        if (line == header) {
            for (int i = 0; i < header->partCount(); ++i) {
                if (header->part(i).text == shown)
                    return qMakePair(header->partFont(i), header->partColour(i));
            }
            return std::nullopt;
        }
        // A line may be a single label or a widget holding labels. The single label replaces the
        // child search when the line is one.
        QList<QLabel *> labels = line->findChildren<QLabel *>();
        if (auto *single = qobject_cast<QLabel *>(line))
            labels = {single};
        for (QLabel *label : labels) {
            if (label->text() == shown) {
                // Polishing first applies the style sheet, so the font and palette read back are
                // the styled ones and not the defaults.
                label->ensurePolished();
                return qMakePair(label->font(), label->palette().color(QPalette::WindowText));
            }
        }
        return std::nullopt;
    };
    // Expected pixel size and text colour for each piece. The nick uses white at alpha 128, and
    // the prank and mic lines use their own colours at 14 px.
    const struct {
        QWidget *line;
        QString shown;
        int pixelSize;
        QColor colour;
    } cases[] = {
        {header, QStringLiteral("VIP"), 9, Qt::white},
        {header, QStringLiteral("燕子团"), 10, Qt::white},
        {header, QStringLiteral("小燕子"), 12, QColor(255, 255, 255, 128)},
        {text, QStringLiteral("hi"), 14, Qt::white},
        {prank, QStringLiteral("Bob_99"), 14, QColor(0x93, 0x73, 0xFF)},
        {prank, QStringLiteral("选择了整蛊项目 唱歌"), 14, QColor(0x93, 0x73, 0xFF)},
        {mic, QStringLiteral("管理员控麦"), 14, QColor(0xFF, 0x9C, 0x00)},
    };
    for (const auto &c : cases) {
        const auto look = lookOf(c.line, c.shown);
        QVERIFY2(look, qPrintable(c.shown));
        QCOMPARE(look->first.pixelSize(), c.pixelSize);
        QCOMPARE(look->second, c.colour);
    }
    QVERIFY(lookOf(header, QStringLiteral("VIP"))->first.bold());

    // The header paints its badges: the VIP tag's red beside its white text, the
    // fan club's purple; and it wraps like a row of labels when narrow.
    QTRY_VERIFY(header->width() > 100);
    const QImage shot = header->grab().toImage();
    auto colourAt = [&shot](const QPoint &point) { return QColor(shot.pixel(point)); };
    for (int i = 0; i < header->partCount(); ++i) {
        const QRect rect = header->partRect(i);
        // Sampled 2 px in from the left edge at mid-height, for the VIP tag's red. The fan club is
        // sampled 1 px in, for its purple.
        if (header->part(i).text == QLatin1String("VIP"))
            QCOMPARE(colourAt(QPoint(rect.left() + 2, rect.center().y())), QColor(0xFF, 0x00, 0x3C));
        else if (header->part(i).text == QStringLiteral("燕子团"))
            QCOMPARE(colourAt(QPoint(rect.left() + 1, rect.center().y())), QColor(0xC8, 0x00, 0xFF));
    }
    // A narrow width must need more height than a wide one, which shows that the parts wrap onto
    // further rows.
    QVERIFY(header->heightForWidth(40) > header->heightForWidth(1000));
}

void TestRoomFeed::headerWidthRule_data()
{
    // How much narrower than the header's one-row width the column is.
    QTest::addColumn<QString>("narrower");
    // Whether the bracketed number stays on the first row.
    QTest::addColumn<bool>("oneRow");
    QTest::addColumn<bool>("nameElided");
    QTest::newRow("room for all") << "0" << true << false;
    QTest::newRow("the name gives way") << "10" << true << true;
    // The width is cut by one pixel more than eliding the name can give back.
    QTest::newRow("not even then: number and time wrap together") << "beyond name" << false << false;
}

void TestRoomFeed::headerWidthRule()
{
    QFETCH(QString, narrower);
    QFETCH(bool, oneRow);
    QFETCH(bool, nameElided);
    YLiveMgrTestPeer::state(YLiveMgr::instance()).roomKind = 2;
    // A long mixed nick and several badges make the one-row width large enough for the name to
    // have room to shrink.
    YUserInfo *user = member("10010104", QStringLiteral("一个很长很长的昵称 Name"), 3, 5, 8, 2);
    user->setUnionJobId(20);
    m_host->feed->sltNewLiveRoomMsg("10010104", 1700000000, "hi", QString());
    auto *header = qobject_cast<YFeedHeaderLine *>(m_host->widget_liveRoomChat->widgets().front());
    QVERIFY(header);
    int name = -1;
    for (int i = 0; i < header->partCount(); ++i) {
        if (header->part(i).text == user->nikeName())
            name = i;
    }
    QVERIFY(name >= 0);
    // The bracketed number and the time are the last two parts; the check below confirms the
    // number's position.
    const int number = header->partCount() - 2;
    const int time = header->partCount() - 1;
    QCOMPARE(header->part(number).text, QStringLiteral("(10010104)"));

    // At 4000 px everything fits on one row, so the time's right edge plus one is the full one-row
    // width.
    header->resize(4000, 40);
    const int full = header->partRect(time).right() + 1;
    const YFeedHeaderLine::Part &namePart = header->part(name);
    // The name must be able to give up more than 10 px, or the "10" row could not stay on one row
    // by eliding.
    QVERIFY(namePart.minWidth < namePart.size.width() - 10);
    // For example, with a one-row width of 300, a name 120 wide and a name minimum of 40, the rows
    // get 300, 290 and 219. At 219 the name is at its minimum and still 1 px is missing.
    const int width = narrower == QLatin1String("0") ? full
        : narrower == QLatin1String("10")           ? full - 10
                                                     : full - (namePart.size.width() - namePart.minWidth) - 1;
    // The height comes from heightForWidth, so the widget gets the rows that width needs.
    header->resize(width, header->heightForWidth(width));

    const int firstRow = header->partRect(0).top();
    // The name stays on the first row in every case.
    QCOMPARE(header->partRect(name).top(), firstRow);
    QCOMPARE(header->partRect(number).top() == firstRow, oneRow);
    // Never the time alone on a row.
    QCOMPARE(header->partRect(time).top(), header->partRect(number).top());
    QVERIFY(header->partRect(time).right() < width);
    // Eliding is detected by the shown text differing from the nick. When it is elided, it ends
    // with U+2026, the ellipsis.
    QCOMPARE(header->shownText(name) != user->nikeName(), nameElided);
    if (nameElided)
        QVERIFY(header->shownText(name).endsWith(QChar(0x2026)));
}

// A 7 px corner on a label lower than 14 px is drawn square: every stamp
// badge is 14 high, so its corners show the ground behind them.
void TestRoomFeed::stampBadgesAreRound()
{
    YLiveMgrTestPeer::state(YLiveMgr::instance()).roomKind = 1;
    // Stamp 2 gives the 人气王 badge; VIP 1 gives it a sender with a badge row.
    member("10010001", QStringLiteral("小燕子"), 1, 0, 0, 2);
    member("10010104", QStringLiteral("Bob_99"));
    m_host->feed->sltNewLiveRoomMsg("10010001", 1700000000, "hi", QString());
    YLiveMgr::SendGiftBroadCast gift;
    gift.type = 1;
    gift.fromUserId = QStringLiteral("10010001");
    gift.fromNickName = QStringLiteral("小燕子");
    gift.toUserId = QStringLiteral("10010104");
    gift.toNickName = QStringLiteral("Bob_99");
    gift.giftId = QStringLiteral("1004");
    gift.giftNum = 1;
    gift.groupNum = 1;
    // The gift, prank menu and prank choice lines land in the event feed at indexes 0, 1 and 2, in
    // the order `events` names them.
    m_host->feed->sltSendGiftBroadCast(gift);
    m_host->feed->sltSendOrRecvPrankMenu("10010001");
    m_host->feed->sltSelectedPrankItem("10010001", QStringLiteral("唱歌"));

    struct Badge
    {
        QString line;
        QWidget *widget;
        QRect rect;
    };
    QVector<Badge> badges;
    auto *header = qobject_cast<YFeedHeaderLine *>(m_host->widget_liveRoomChat->widgets().at(0));
    QVERIFY(header);
    QTRY_VERIFY(header->width() > 100);
    // The header paints its badge, so its rectangle comes from partRect. The event lines use real
    // labels, located by text.
    for (int i = 0; i < header->partCount(); ++i) {
        if (header->part(i).text == QStringLiteral("人气王"))
            badges.append({QStringLiteral("chat header"), header, header->partRect(i)});
    }
    const char *events[] = {"gift", "prank menu", "prank choice"};
    for (int i = 0; i < 3; ++i) {
        QWidget *line = m_host->widget_publicMsg->widgets().at(i);
        for (QLabel *label : line->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("人气王")) {
                // A label's geometry is only final once it is shown and laid out, so the test
                // waits for a width.
                QTRY_VERIFY(label->isVisible() && label->width() > 0);
                badges.append({QLatin1String(events[i]), line, label->geometry()});
            }
        }
    }
    // One badge from each of the four lines.
    QCOMPARE(badges.size(), 4);
    const QColor stampBlue(0x59, 0x98, 0xFF);
    for (const Badge &badge : badges) {
        QCOMPARE(badge.rect.height(), 14);
        const QImage shot = badge.widget->grab().toImage();
        // 2 px in from the left at mid-height must be the stamp's blue. The top-left pixel must
        // differ from it, which only holds if the corner is rounded.
        const QColor inside(shot.pixel(badge.rect.left() + 2, badge.rect.center().y()));
        const QColor corner(shot.pixel(badge.rect.topLeft()));
        QVERIFY2(inside == stampBlue, qPrintable(badge.line + QStringLiteral(": ") + inside.name()));
        QVERIFY2(corner != stampBlue, qPrintable(badge.line + QStringLiteral(": square corner")));
    }
}

void TestRoomFeed::feedLimits()
{
    for (int i = 1; i <= 51; ++i)
        m_host->feed->addMicControlLine(i % 2);
    QCOMPARE(m_host->widget_publicMsg->count(), 50);
    // The first line (1: controlled) went; the list now starts with the second.
    QCOMPARE(lineTexts(m_host->widget_publicMsg->widgets().front()), QStringList{"管理员放麦"});

    member("10010101", QStringLiteral("张三"));
    // 56 messages make 112 widgets. The chat feed keeps 110, so the first message's header and
    // text go together and widget 1 is the text "2".
    for (int i = 1; i <= 56; ++i)
        m_host->feed->sltNewLiveRoomMsg("10010101", 1700000000, QString::number(i), QString());
    QCOMPARE(m_host->widget_liveRoomChat->count(), 110);
    QCOMPARE(lineTexts(m_host->widget_liveRoomChat->widgets().at(1)), QStringList{"2"});
    QCOMPARE(lineTexts(m_host->widget_liveRoomChat->widgets().back()), QStringList{"56"});
}

void TestRoomFeed::sendingTrimsEnds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // empty: refused with the box
    QTest::newRow("inner spaces kept") << "hello from the anchor" << "hello from the anchor";
    // The text is trimmed only at its ends. Inner spaces and the tab survive, and inner line feeds
    // are dropped from the shown line.
    QTest::newRow("ends trimmed") << " \t 大家 好\t欢迎 \n" << "大家 好\t欢迎";
    QTest::newRow("inner line feed not shown") << "第一行\n第二行" << "第一行第二行";
    // Spaces, a tab, a line feed and U+3000, the ideographic space, count as blank, so nothing is
    // sent and the box is raised.
    QTest::newRow("blanks only") << " \t\n \u3000 " << "";
}

void TestRoomFeed::sendingTrimsEnds()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    YLiveMgr *mgr = YLiveMgr::instance();
    member(OwnId, QStringLiteral("主持人阿杰"));
    // Outside the room the send slot adds nothing to the chat feed.
    YLiveMgrTestPeer::state(mgr).inRoom = false;
    m_host->textEdit_editMsg->setPlainText(typed);
    m_host->feed->sltSendGroupMsg();
    QCOMPARE(m_host->widget_liveRoomChat->count(), 0);

    YLiveMgrTestPeer::state(mgr).inRoom = true;
    // Sending again through the button, now inside the room, takes the same path a user's click
    // does.
    QTest::mouseClick(m_host->pushButton_sendMsg, Qt::LeftButton);
    if (shown.isEmpty()) {
        QTRY_COMPARE(m_dialogs.requests().size(), 1);
        QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));
        QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("发送内容不能为空"));
        QCOMPARE(m_host->widget_liveRoomChat->count(), 0);
    } else {
        // Shown at once, without waiting for the send.
        QTRY_COMPARE(m_host->widget_liveRoomChat->count(), 2);
        QCOMPARE(lineTexts(m_host->widget_liveRoomChat->widgets().back()), QStringList{shown});
        QVERIFY(m_dialogs.requests().isEmpty());
    }
    // The edit box is emptied both when the send is refused and when it goes ahead.
    QVERIFY(m_host->textEdit_editMsg->toPlainText().isEmpty());
    // Reset, so later tests do not start inside the room.
    YLiveMgrTestPeer::state(mgr).inRoom = false;
}

// ---- broadcasts

void TestRoomFeed::enterAndLeaveBroadcasts_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("line");
    // The rows probe both ends of the id range 17529427 to 27522745. Ids at the ends give no enter
    // line; ids one outside them do.
    QTest::newRow("first excluded") << "17529427" << false;
    QTest::newRow("last excluded") << "27522745" << false;
    QTest::newRow("just below") << "17529426" << true;
    QTest::newRow("just above") << "27522746" << true;
}

void TestRoomFeed::enterAndLeaveBroadcasts()
{
    QFETCH(QString, userId);
    QFETCH(bool, line);
    RoomResult::EnterRoomBroadcast enter;
    enter.set_userid(userId.toStdString());
    // Names in this broadcast arrive percent-encoded as UTF-8 and are shown decoded.
    enter.set_nickname("%E5%B0%8F%E6%98%8E"); // 小明, percent-encoded UTF-8
    enter.set_onlinenum(42);
    QCOMPARE(m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), enter), 1);
    // The online count updates for every id. Only the feed line depends on the id.
    QTRY_COMPARE_WITH_TIMEOUT(m_host->label_onLineNum->text(), QStringLiteral("(42)"), 5000);
    // The short wait lets a line that may still arrive land before the feed is counted.
    QTest::qWait(50);
    QCOMPARE(m_host->widget_publicMsg->count(), line ? 1 : 0);
    if (line)
        QCOMPARE(bare(lineTexts(lastEvent())), QStringList{"小明 进入了直播间"});

    RoomResult::LeaveRoomBroadcast leave;
    leave.set_userid(userId.toStdString());
    leave.set_onlinenum(41);
    QCOMPARE(m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), leave), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->label_onLineNum->text(), QStringLiteral("(41)"), 5000);
    // Leaving never adds a line; only the online count changes.
    QCOMPARE(m_host->widget_publicMsg->count(), line ? 1 : 0);
}

void TestRoomFeed::shareAndFollow()
{
    LiveResult::LiveScreenBroadcast screen;
    screen.set_nickname("%E5%BC%A0%E4%B8%89"); // 张三
    // Four types are sent, but only two of them produce a line.
    for (int type : {1, 2, 3, 4}) {
        screen.set_type(type);
        QCOMPARE(m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), screen), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_host->widget_publicMsg->count(), 2, 5000);
    // After the two expected lines, a short wait shows that no third line is still to come.
    QTest::qWait(50);
    QCOMPARE(m_host->widget_publicMsg->count(), 2);
    QCOMPARE(bare(lineTexts(m_host->widget_publicMsg->widgets().at(0))), QStringList{"张三 分享了直播间"});
    QCOMPARE(bare(lineTexts(m_host->widget_publicMsg->widgets().at(1))), QStringList{"张三 关注了直播间"});
}

void TestRoomFeed::stampBroadcasts_data()
{
    // Action type 1 reads as 30 minutes and type 2 as 60. Any other type also reads as 60, as row
    // 7 shows.
    QTest::addColumn<int>("actionType");
    QTest::addColumn<bool>("senderKnown");
    QTest::addColumn<QStringList>("line");
    QTest::newRow("30 minutes, both known")
        << 1 << true
        << QStringList{"VIP", "picture:25x14", "live:9", "主持人阿杰", "为", "picture:25x14", "live:6", "Alice",
                       "盖上了印章", "最佳主播", "，有效期为30分钟"};
    QTest::newRow("60 minutes, both known")
        << 2 << true
        << QStringList{"VIP", "picture:25x14", "live:9", "主持人阿杰", "为", "picture:25x14", "live:6", "Alice",
                       "盖上了印章", "最佳主播", "，有效期为60分钟"};
    // Without the sender as a member the line is one plain label with spaces, not a row of badges.
    QTest::newRow("any other type, sender gone")
        << 7 << false << QStringList{"主持人阿杰 为 Alice 盖上了印章 最佳主播，有效期为60分钟"};
}

void TestRoomFeed::stampBroadcasts()
{
    QFETCH(int, actionType);
    QFETCH(bool, senderKnown);
    QFETCH(QStringList, line);
    // OwnId is added with VIP 5, fun 3 and live 9, which gives the sender's VIP, picture and
    // "live:9" in the rich line.
    if (senderKnown)
        member(OwnId, QStringLiteral("主持人阿杰"), 5, 3, 9);
    YUserInfo *alice = member("10010102", "Alice", 0, 1, 6, 2);
    UserResult::stampBroadcast stamp;
    stamp.set_userid("10010102");
    stamp.set_stampid(1);
    stamp.set_stampactiontype(actionType);
    stamp.set_nickname("Alice");
    stamp.set_senduserid(OwnId.toStdString());
    stamp.set_sendnickname("%E4%B8%BB%E6%8C%81%E4%BA%BA%E9%98%BF%E6%9D%B0");
    push(stamp, 1);
    QCOMPARE(bare(lineTexts(lastEvent())), line);
    // The stamped member now carries the new stamp.
    QCOMPARE(alice->stampId(), 1);
}

void TestRoomFeed::giftBroadcasts()
{
    member(OwnId, QStringLiteral("主持人阿杰"));
    member("10010001", QStringLiteral("小燕子"));
    LiveResult::LiveRoomSendGiftBroadcast gift;
    gift.set_type(1);
    gift.set_fromuserid(OwnId.toStdString());
    gift.set_fromnickname("主持人阿杰");
    gift.set_touserid("10010001");
    gift.set_tonickname("小燕子");
    gift.set_giftid("1004");
    gift.set_giftnum(3);
    gift.set_groupnum(11);
    // The income is shown as the day's popularity.
    gift.set_income(5210);

    // No picture cached yet: the rich line without one.
    QFile::remove(YGiftListMgr::instance()->imagePath("1004"));
    push(gift, 1);
    // The count reads giftnum times groupnum: 3 × 11 = 33.
    QCOMPARE(lineTexts(lastEvent()), (QStringList{"主持人阿杰", "给", "小燕子", "送出了33个", "烟花"}));
    QCOMPARE(m_host->label_todayPop->text(), QStringLiteral("5210"));

    // With the picture on disk it is shown, 40 x 40.
    const QString picturePath = YGiftListMgr::instance()->imagePath("1004");
    QVERIFY(QDir().mkpath(QFileInfo(picturePath).path()));
    // Any readable PNG serves as the picture. It is shown at 40x40 whatever its own size, here
    // 64x64.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(picturePath, "PNG"));
    gift.set_income(5300);
    push(gift, 2);
    QCOMPARE(lineTexts(lastEvent()), (QStringList{"主持人阿杰", "给", "小燕子", "送出了33个", "picture:40x40", "烟花"}));
    QCOMPARE(m_host->label_todayPop->text(), QStringLiteral("5300"));
    QFile::remove(picturePath);

    // Not in the table: the id; a receiver not in the room: the plain line.
    gift.set_giftid("9999");
    gift.set_touserid("10010105");
    gift.set_tonickname("王五");
    gift.set_groupnum(1);
    push(gift, 3);
    // With an unknown gift id and a receiver who is not a member, the plain line joins from, 送给,
    // to, the count and the gift id: 3 × 1 = 3, then 9999.
    QCOMPARE(bare(lineTexts(lastEvent())), QStringList{"主持人阿杰送给王五39999"});

    // Other types are not shown and leave the popularity alone.
    gift.set_type(3);
    gift.set_income(1);
    QCOMPARE(m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), gift), 1);
    // No line is expected, so the test waits a fixed 200 ms and then checks that nothing changed.
    QTest::qWait(200);
    QCOMPARE(m_host->widget_publicMsg->count(), 3);
    QCOMPARE(m_host->label_todayPop->text(), QStringLiteral("5300"));
}

// Names are data: a "%1" in a name must not take the place of the next value.
void TestRoomFeed::percentSignsInNames_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Each row puts argument markers into the names. If a name were used as a format, the next
    // value would land inside it and the line would differ.
    QTest::newRow("%1 and %2") << "Tom%1" << "Amy%2";
    QTest::newRow("%3 and %4") << "%3%4" << "%4";
    QTest::newRow("%% and %L1") << "100%%" << "%L1";
    QTest::newRow("trailing %") << "Tom%" << "%99";
}

void TestRoomFeed::percentSignsInNames()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // Neither is in the room: the plain lines that fill every value.
    YLiveMgr::SendGiftBroadCast gift;
    // Both ids are outside the member model, so the plain one-label line is used.
    gift.type = 1;
    gift.fromUserId = QStringLiteral("10010105");
    gift.fromNickName = from;
    gift.toUserId = QStringLiteral("10010106");
    gift.toNickName = to;
    gift.giftId = QStringLiteral("1004");
    gift.giftNum = 3;
    gift.groupNum = 1;
    m_host->feed->sltSendGiftBroadCast(gift);
    // The count is giftNum × groupNum = 3 × 1 = 3, followed by the gift name.
    QCOMPARE(bare(lineTexts(lastEvent())), QStringList{from + QStringLiteral("送给") + to + QStringLiteral("3烟花")});

    UserResult::stampBroadcast stamp;
    stamp.set_userid("10010106");
    stamp.set_stampid(1);
    stamp.set_stampactiontype(1);
    // The broadcast carries percent-encoded names, so they are encoded here to decode back to the
    // row's raw text.
    stamp.set_nickname(QUrl::toPercentEncoding(to).toStdString());
    stamp.set_senduserid("10010105");
    stamp.set_sendnickname(QUrl::toPercentEncoding(from).toStdString());
    // The gift line is already in the feed, so the stamp line is the second.
    push(stamp, 2);
    QCOMPARE(bare(lineTexts(lastEvent())),
             QStringList{from + QStringLiteral(" 为 ") + to + QStringLiteral(" 盖上了印章 最佳主播，有效期为30分钟")});
}

void TestRoomFeed::prankAndMicLines()
{
    member("10010001", QStringLiteral("小燕子"), 1, 0, 0, 2);
    // The prank menu line shows VIP, the stamp, the nick and an 80x32 button.
    m_host->feed->sltSendOrRecvPrankMenu("10010001");
    QCOMPARE(lineTexts(lastEvent()), (QStringList{"VIP", "人气王", "小燕子", "button:80x32"}));
    auto *button = lastEvent()->findChild<QPushButton *>();
    QVERIFY(button->styleSheet().contains(":/live_gp_ic_zgcd.png"));
    // The button fetches the anchor's prank list.
    QSignalSpy fetched(m_host->feed, &YLiveFeedArea::sigPrankListFetched);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(fetched.wait(5000));
    QCOMPARE(fetched.first().first().toString(), QStringLiteral("10010001"));
    // The menu opens on its own and goes when closed.
    YPrankMenu *menu = nullptr;
    // The menu is a top-level window, so it is found among the application's visible top-level
    // widgets.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<YPrankMenu *>(w); candidate && candidate->isVisible())
            menu = candidate;
    }
    QVERIFY(menu);
    QCOMPARE(menu->buttons().size(), fetched.first().at(1).toStringList().size());
    // The QPointer turns null when the menu is deleted, which is how the test sees that closing
    // removes it.
    QPointer<YPrankMenu> closing(menu);
    menu->close();
    QTRY_VERIFY(!closing);

    m_host->feed->sltSelectedPrankItem("10010001", QStringLiteral("唱一首歌"));
    QCOMPARE(lineTexts(lastEvent()), (QStringList{"VIP", "人气王", "小燕子", "选择了整蛊项目 唱一首歌"}));
    // Layout item 1 is the stamp badge; it must be 14 high with 3 px of side margin.
    auto *stamp = qobject_cast<QLabel *>(lastEvent()->layout()->itemAt(1)->widget());
    QCOMPARE(stamp->height(), 14);
    QCOMPARE(stamp->contentsMargins(), QMargins(3, 0, 3, 0));

    m_host->feed->addMicControlLine(true);
    m_host->feed->addMicControlLine(false);
    // Two mic lines follow the prank menu and choice lines, at indexes 2 and 3.
    QCOMPARE(lineTexts(m_host->widget_publicMsg->widgets().at(2)), QStringList{"管理员控麦"});
    QCOMPARE(lineTexts(lastEvent()), QStringList{"管理员放麦"});
}

void TestRoomFeed::linesOfMembersWhoLeft()
{
    // The engine queues the event; the member leaves before it is drawn.
    member("10010101", QStringLiteral("张三"));
    YLiveMgr *mgr = YLiveMgr::instance();
    // Queued calls run only when the event loop next turns, so all three run after removeUser
    // below, while the member is already gone.
    QMetaObject::invokeMethod(m_host->feed, "sltNewLiveRoomMsg", Qt::QueuedConnection,
                              Q_ARG(QString, "10010101"), Q_ARG(int, 1700000000), Q_ARG(QString, "再见"),
                              Q_ARG(QString, QString()));
    QMetaObject::invokeMethod(m_host->feed, "sltSendOrRecvPrankMenu", Qt::QueuedConnection,
                              Q_ARG(QString, "10010101"));
    QMetaObject::invokeMethod(m_host->feed, "sltSelectedPrankItem", Qt::QueuedConnection,
                              Q_ARG(QString, "10010101"), Q_ARG(QString, "跳舞"));
    YLiveMgrTestPeer::state(mgr).memberModel.removeUser("10010101");
    // The wait turns the event loop, which runs the queued slots. None of them may add a line for
    // a sender no longer in the room.
    QTest::qWait(50);
    QCOMPARE(m_host->widget_liveRoomChat->count(), 0);
    QCOMPARE(m_host->widget_publicMsg->count(), 0);
}

void TestRoomFeed::chatFromAnotherClient()
{
    YLiveMgr *engine = YLiveMgr::instance();
    enterChannelRoom();
    // enterChannelRoom's failures stop only that helper, so the test must stop here itself.
    if (QTest::currentTestFailed())
        return;

    // Alice: VIP 2, fun level 6, live level 1, the stamp 人气王 and the cute number 666.
    YLivePeer peer(m_fixture.sim().ports().business, m_relay);
    QVERIFY(peer.signIn("viewer02", "viewer123"));
    QVERIFY(peer.enterRoom(Room, YLiveMgr::sdkRoomId(Room)));
    // The room's enter broadcast makes her a member first.
    QTRY_VERIFY_WITH_TIMEOUT(engine->m_memberModel.hasUser(peer.userId()), 5000);
    // Everything from the marker on is cut, leaving "主播好".
    QVERIFY(peer.sendText(QStringLiteral("主播好**&*&&**{\"gift\":1}")));
    QTRY_COMPARE_WITH_TIMEOUT(m_host->widget_liveRoomChat->count(), 2, 5000);
    QStringList header = lineTexts(m_host->widget_liveRoomChat->widgets().front());
    header.removeAll(QString()); // the cute-number icon, not cached here
    // Badges first, then the name and the cute number instead of the id.
    QVERIFY2(header.indexOf("VIP") >= 0 && header.indexOf("VIP") < header.indexOf("Alice"), qPrintable(header.join('|')));
    QVERIFY(header.contains("live:1"));
    // The cute number replaces the id in brackets, right after the nick.
    QCOMPARE(header.at(header.indexOf("Alice") + 1), QStringLiteral("(666)"));
    QCOMPARE(lineTexts(m_host->widget_liveRoomChat->widgets().back()), QStringList{"主播好"});

    // And the other way: what the host types reaches the viewer with its inner
    // blanks, trimmed at the ends.
    m_host->textEdit_editMsg->setPlainText("  欢迎 Alice \n");
    // The host must be a member, or its own line would not be shown.
    member(OwnId, QStringLiteral("主持人阿杰"));
    QTest::mouseClick(m_host->pushButton_sendMsg, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(peer.received().contains(QStringLiteral("欢迎 Alice")), 5000);
    // The host's line is shown at once, in widgets 2 and 3, after the viewer's two.
    QCOMPARE(m_host->widget_liveRoomChat->count(), 4);

    // The SDK room is quit and the channel room left, so later tests start outside both.
    settle(engine->quitSdkRoom());
    leaveChannelRoom();
}

// A free host seat shows as free, not as a blank white avatar; a seat's tag
// goes with its avatar.
void TestRoomFeed::emptyHostSeat()
{
    YConnMicUserAvatars *avatars = m_host->avatars;
    // The seat and its two tags are found by object name inside the avatars widget.
    auto *seat = avatars->findChild<QLabel *>(QStringLiteral("label_hostAvatar"));
    auto *hostTag = avatars->findChild<QLabel *>(QStringLiteral("label_hostIcon"));
    auto *micTag = avatars->findChild<QLabel *>(QStringLiteral("label_micConnIcon"));
    QVERIFY(seat && hostTag && micTag);
    avatars->show();
    avatars->hideAll();
    // isVisibleTo checks against the avatars widget, not against whether a window is mapped.
    QVERIFY(!hostTag->isVisibleTo(avatars) && !micTag->isVisibleTo(avatars));

    avatars->showEmptyHostSeat();
    QVERIFY(seat->isVisibleTo(avatars) && hostTag->isVisibleTo(avatars));
    QVERIFY(!micTag->isVisibleTo(avatars));
    QVERIFY(!seat->toolTip().isEmpty());
    QTRY_VERIFY(seat->isVisible());
    const QImage shot = seat->grab().toImage();
    // The centre of the empty seat must not be plain white.
    QVERIFY(QColor(shot.pixel(shot.rect().center())) != QColor(Qt::white));
    QVERIFY(avatars->isEmptyHostSeat());

    const QString face = QDir::current().absoluteFilePath(QStringLiteral("skin/defaultLogo.png"));
    // Setting a mic avatar shows the mic tag, and hiding it hides the tag again.
    avatars->setMicConnAvatar(face);
    QVERIFY(micTag->isVisibleTo(avatars));
    avatars->hideMicConnAvatar();
    QVERIFY(!micTag->isVisibleTo(avatars));
    // A real host avatar ends the empty state and clears its tooltip.
    avatars->setHostAvatar(face);
    QVERIFY(!avatars->isEmptyHostSeat());
    QVERIFY(seat->toolTip().isEmpty());
    avatars->hideAll();
}

// ---- hostile contents

void TestRoomFeed::hostileNames_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    // U+FFFD, the replacement character, is what stands in for a removed control character.
    const QChar box(QChar::ReplacementCharacter);
    QTest::newRow("control characters") << QStringLiteral("a\x01" "b\x1b" "c\x7f") << QStringLiteral("a") + box + "b" + box + "c" + box;
    QTest::newRow("line break") << "伪造\n[INFO] 登录" << "伪造 [INFO] 登录";
    // U+0085, next line, reads as a space, like a line feed. U+009B becomes the box.
    QTest::newRow("C1 controls") << QStringLiteral("a\u0085b\u009bc") << QStringLiteral("a b") + box + "c";
    // A right-to-left override is dropped, so it cannot turn the rest of the line around.
    QTest::newRow("unclosed right-to-left override") << QStringLiteral("abc\u202Edef") << "abcdef";
    // A pop-isolate mark in the name is dropped too, so the name cannot end the isolate placed
    // around it and take effect outside it.
    QTest::newRow("isolate end to escape") << QStringLiteral("x\u2069\u202Eyz 99") << "xyz 99";
    // A genuine Hebrew name is kept as is; only the marks that could reorder text are removed.
    QTest::newRow("right-to-left name") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD 5")
                                        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD 5");
}

// Names are data: shown without what draws boxes or breaks lines, and they
// cannot reorder the line's own words.
void TestRoomFeed::hostileNames()
{
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    RoomResult::EnterRoomBroadcast enter;
    enter.set_userid("10010150");
    // The name is sent as raw UTF-8, not percent-encoded.
    enter.set_nickname(sent.toStdString());
    push(enter, 1);
    auto *line = qobject_cast<QLabel *>(lastEvent());
    QVERIFY(line);
    QCOMPARE(bare({line->text()}), QStringList{shown + QStringLiteral(" 进入了直播间")});
    // The position where the line's own words begin. Everything from there must read left to right
    // after the name.
    const int own = line->text().indexOf(QStringLiteral(" 进入了直播间"));
    QVERIFY(ownTextReadsOn(line, own));

    // Where a name stands alone: the member rows, the queues, a gift line.
    member("10010150", sent);
    member(OwnId, QStringLiteral("主持人阿杰"));
    YLiveMgr::SendGiftBroadCast gift;
    gift.type = 1;
    gift.fromUserId = QStringLiteral("10010150");
    gift.toUserId = OwnId;
    gift.giftId = QStringLiteral("1004");
    gift.giftNum = 1;
    gift.groupNum = 1;
    m_host->feed->sltSendGiftBroadCast(gift);
    QCOMPARE(lineTexts(lastEvent()).first(), shown);
    // A list row built directly from the raw name must clean it the same way the feed does.
    YLiveListItem row(sent, 10, 2, "10010150");
    QCOMPARE(row.findChild<QLabel *>("label_liveAnchorName")->text(), shown);
    m_host->feed->sltNewLiveRoomMsg("10010150", 1700000000, sent, QString());
    auto *header = qobject_cast<YFeedHeaderLine *>(m_host->widget_liveRoomChat->widgets().front());
    QVERIFY(header);
    QVERIFY2(lineTexts(header).contains(shown), qPrintable(lineTexts(header).join('|')));
    // The message text keeps its words but loses what draws as boxes.
    const QString text = qobject_cast<QLabel *>(m_host->widget_liveRoomChat->widgets().back())->text();
    // The message text may hold no C0 control, no DEL and no C1 control, that is no code below
    // 0x20 and none from 0x7F to 0x9F.
    for (const QChar c : text)
        QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F), qPrintable(text));
}

void TestRoomFeed::giftCountsShown_data()
{
    QTest::addColumn<int>("giftNum");
    QTest::addColumn<int>("groupNum");
    QTest::addColumn<QString>("count"); // empty: no line
    // INT_MAX × 2 = 4294967294, more than a 32-bit int holds, so the count must be computed in a
    // wider type.
    QTest::newRow("beyond 32 bits") << INT_MAX << 2 << "送出了4294967294个";
    // A negative gift count or a negative group count gives no line.
    QTest::newRow("negative") << -5 << 1 << "";
    QTest::newRow("negative groups") << 3 << -2 << "";
}

void TestRoomFeed::giftCountsShown()
{
    QFETCH(int, giftNum);
    QFETCH(int, groupNum);
    QFETCH(QString, count);
    member(OwnId, QStringLiteral("主持人阿杰"));
    member("10010001", QStringLiteral("小燕子"));
    LiveResult::LiveRoomSendGiftBroadcast gift;
    gift.set_type(1);
    gift.set_fromuserid(OwnId.toStdString());
    gift.set_touserid("10010001");
    gift.set_giftid("1004");
    gift.set_giftnum(giftNum);
    gift.set_groupnum(groupNum);
    QCOMPARE(m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), gift), 1);
    // A line after it tells that it has been handled.
    m_host->feed->addMicControlLine(true);
    LiveResult::LiveScreenBroadcast screen;
    screen.set_type(2);
    screen.set_nickname("z");
    push(screen, count.isEmpty() ? 2 : 3);
    if (!count.isEmpty())
        QCOMPARE(lineTexts(m_host->widget_publicMsg->widgets().at(1)).at(3), count);
}

void TestRoomFeed::enterWithoutFields_data()
{
    QTest::addColumn<QString>("userId");
    // A null QString means the name field is left unset; an empty one sets an empty name.
    QTest::addColumn<QString>("nickName"); // null: not in the broadcast
    QTest::addColumn<int>("onlineNum");    // -100: not in the broadcast
    QTest::addColumn<QString>("line");     // empty: none
    QTest::addColumn<QString>("count");
    // Without a name, a member's nick is used. Without a name and without membership, the id is
    // used.
    QTest::newRow("no name, member") << "10010101" << QString() << -100 << "张三 进入了直播间" << "(7)";
    QTest::newRow("no name, stranger") << "10010150" << QString() << 8 << "10010150 进入了直播间" << "(8)";
    QTest::newRow("empty name") << "10010150" << "" << 8 << "10010150 进入了直播间" << "(8)";
    // Without an id no line is drawn, though the online count still updates to 8.
    QTest::newRow("no id") << "" << "小明" << 8 << "" << "(8)";
    // A negative online count leaves the label at "(7)", as it was set before.
    QTest::newRow("negative count") << "10010150" << "小明" << -3 << "小明 进入了直播间" << "(7)";
}

void TestRoomFeed::enterWithoutFields()
{
    QFETCH(QString, userId);
    QFETCH(QString, nickName);
    QFETCH(int, onlineNum);
    QFETCH(QString, line);
    QFETCH(QString, count);
    member("10010101", QStringLiteral("张三"));
    // Setting the label first shows whether the broadcast changed it.
    m_host->label_onLineNum->setText("(7)");
    RoomResult::EnterRoomBroadcast enter;
    enter.set_userid(userId.toStdString());
    if (!nickName.isNull())
        enter.set_nickname(nickName.toStdString());
    if (onlineNum != -100)
        enter.set_onlinenum(onlineNum);
    QCOMPARE(m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), enter), 1);
    LiveResult::LiveScreenBroadcast screen;
    screen.set_type(2);
    screen.set_nickname("z");
    // The screen line is pushed last, so once it is shown the enter broadcast has been handled.
    // The total count then tells whether the enter line was drawn.
    push(screen, line.isEmpty() ? 1 : 2);
    if (!line.isEmpty())
        QCOMPARE(bare(lineTexts(m_host->widget_publicMsg->widgets().at(0))), QStringList{line});
    QCOMPARE(m_host->label_onLineNum->text(), count);
}

// The box takes no more than any chat message can carry, and says so.
void TestRoomFeed::chatInputIsLimited()
{
    QTextEdit *edit = m_host->textEdit_editMsg;
    const int limit = YLiveFeedArea::MaxChatLength;
    // A UTF-16 code unit needs at most 3 bytes in UTF-8, and a surrogate pair needs 4 for 2 units.
    // So `limit` units fit in limit × 3 bytes.
    QVERIFY(limit * 3 <= YLiveMgr::MaxChatBytes);
    QVERIFY(edit->toolTip().contains(QString::number(limit)));

    // 10000 copies of U+4E2D are cut to `limit`. The tooltip naming the limit is shown as it
    // happens.
    edit->setPlainText(QString(10000, QChar(0x4E2D)));
    QCOMPARE(edit->toPlainText().size(), limit);
    QVERIFY(QToolTip::text().contains(QString::number(limit)));

    // Pasted into the middle: what stood there stays, the paste gives way.
    edit->setPlainText(QStringLiteral("开头结尾"));
    QTextCursor cursor = edit->textCursor();
    // Position 2 is between 开头 and 结尾.
    cursor.setPosition(2);
    edit->setTextCursor(cursor);
    edit->insertPlainText(QString(limit, QLatin1Char('x')));
    const QString text = edit->toPlainText();
    QCOMPARE(text.size(), limit);
    // The existing four characters stay; the paste is cut to `limit` − 4 characters to fit between
    // them.
    QVERIFY(text.startsWith(QStringLiteral("开头x")) && text.endsWith(QStringLiteral("x结尾")));

    // Never half a character.
    QString faces;
    for (int i = 0; i < limit; ++i)
        faces += QString::fromUcs4(U"\U0001F600");
    edit->setPlainText(QStringLiteral("a") + faces);
    QVERIFY(edit->toPlainText().size() <= limit);
    // The text must not end on a lone high surrogate (0xD83D), which would mean half of an emoji.
    QVERIFY(!edit->toPlainText().endsWith(QChar(0xD83D)));
    edit->clear();
}

// In a room: the longest line goes out whole; a longer one is refused by the
// SDK; a line that does not go out is marked, not shown as sent.
void TestRoomFeed::chatLimitAndFailedSends()
{
    YLiveMgr *engine = YLiveMgr::instance();
    enterChannelRoom();
    if (QTest::currentTestFailed())
        return;
    YLivePeer peer(m_fixture.sim().ports().business, m_relay);
    QVERIFY(peer.signIn("viewer02", "viewer123"));
    QVERIFY(peer.enterRoom(Room, YLiveMgr::sdkRoomId(Room)));
    member(OwnId, QStringLiteral("主持人阿杰"));

    const QString longest(YLiveFeedArea::MaxChatLength, QChar(0x4E2D));
    // One character past the limit, which the edit box removes, so what goes out is exactly
    // `longest`.
    m_host->textEdit_editMsg->setPlainText(longest + QStringLiteral("多"));
    QTest::mouseClick(m_host->pushButton_sendMsg, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(peer.received().contains(longest), 5000);
    // Pending requests finish and the event loop turns, so a late failure mark would have shown
    // before the header is checked.
    drain();
    QTest::qWait(100);
    auto *header = qobject_cast<YFeedHeaderLine *>(m_host->widget_liveRoomChat->widgets().front());
    QVERIFY(header);
    QVERIFY(!lineTexts(header).contains(QStringLiteral("发送失败")));

    // The engine is called directly with text beyond the limit, bypassing the edit box, and the
    // error status is compared.
    const YantoPromiseError tooLong = settle(engine->sendChatLine(QString(10000, QChar(0x4E2D))));
    QCOMPARE(tooLong.status, 8040);

    // Out of the SDK room, the send fails: the line says so.
    settle(engine->quitSdkRoom());
    m_host->textEdit_editMsg->setPlainText(QStringLiteral("没发出去"));
    QTest::mouseClick(m_host->pushButton_sendMsg, Qt::LeftButton);
    // The line appears at once, in widgets 2 and 3, before the send's result is known.
    QTRY_COMPARE(m_host->widget_liveRoomChat->count(), 4);
    auto *failedHeader = qobject_cast<YFeedHeaderLine *>(m_host->widget_liveRoomChat->widgets().at(2));
    auto *failedText = qobject_cast<QLabel *>(m_host->widget_liveRoomChat->widgets().at(3));
    QVERIFY(failedHeader && failedText);
    // The mark arrives only when the send fails, so the test waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(lineTexts(failedHeader).contains(QStringLiteral("发送失败")), 5000);
    QCOMPARE(failedText->text(), QStringLiteral("没发出去"));
    QCOMPARE(failedText->objectName(), QStringLiteral("feedChatFailed"));
    QVERIFY(!failedText->toolTip().isEmpty());
    // Drawn in its own look: the red tag.
    QTRY_VERIFY(failedHeader->width() > 100);
    const QImage shot = failedHeader->grab().toImage();
    // The failure tag is the header's last part, sampled 1 px in from its left edge at mid-height.
    const QRect tag = failedHeader->partRect(failedHeader->partCount() - 1);
    QCOMPARE(QColor(shot.pixel(tag.left() + 1, tag.center().y())), QColor(0xFF, 0x3B, 0x30));

    // Only the channel room is left, since the SDK room was already quit above.
    leaveChannelRoom();
}

// Builds main around this test class with an application object, which the widgets need. The moc
// include supplies the meta-object for a Q_OBJECT class defined in this .cpp file.
QTEST_MAIN(TestRoomFeed)
#include "tst_room_feed.moc"
