/*
 * Drives one simulated user. It signs in over the business link, opens the broadcast channel and
 * signs in to the live SDK. It then follows whatever room it is given, entering through the server
 * and then the SDK room, and leaving the same way. In a room, a viewer bot chats, sends gifts and
 * stamps, reports screen events and applies for the microphone on single-shot timers at the
 * configured rates. An anchor bot reacts only to room broadcasts and the room snapshot. SDK calls
 * finish on the SDK's threads, so each carries a Pending record whose op number is queued back to
 * the bot's thread. m_busy marks an entry or exit in progress, and m_retired sends each later
 * completion toward signing out.
 */
#include "YSimBot.h"

#include "YSimBotLink.h"
#include "YSimDemoData.h"

#include "YLiveDevices.h"
#include "YLiveSdk.h"
#include "iLive.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include "BagCmd.pb.h"
#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"
#include "MyCmd.pb.h"
#include "RoomCmd.pb.h"
#include "RoomResult.pb.h"
#include "UserCmd.pb.h"
#include "UserResp.pb.h"

namespace {

// The client's own markers for prank rounds in room chat.
const QString kPrankMenuMarker = QStringLiteral("[/////整蛊菜单/////]===");
const QString kPrankChoiceMarker = QStringLiteral("[/////整蛊消息/////]==*==");

// Business answer states the bots react to. Already-in-room counts as a successful entry,
// kicked-out bars the room, and short rereads the balance.
constexpr int kOk = 1;
constexpr int kAlreadyInRoom = 52;
constexpr int kKickedOut = 56;
constexpr int kShort = 101;
// Converted to uint64_t in the room option, -1 sets all 64 bits.
constexpr qint64 kChannelRightsForBots = -1; // may publish when linked
// How long a bot stays away from a room it was kicked from.
constexpr int kKickPauseMs = 60000;

// Room actions the bots use.
enum : int { UpOnMic = 1, Disconnect = 2, JoinList = 25, OnAir = 28, OffAir = 29, HostOffers = 35, ApplyMic = 38 };

// Sixteen lines; chat picks an index from 0 to 15, so the count must stay in step with that call.
const char *const kLines[] = {
    "大家好呀", "主播好厉害", "666", "这首歌好听", "来了来了", "晚上好", "哈哈哈哈", "支持主播",
    "Hello everyone", "Nice stream!", "Greetings from Berlin", "gg", "What song is this?",
    "Love the vibe", "First time here", "Good evening",
};

// The SDK room's number as every client derives it from the room id; the relay
// refuses a member whose number differs from the room's first member's.
uint32_t sdkRoomNumber(const QString &roomId)
{
    // Whatever follows the prefix is read as a number, and non-digits give 0. Example: "R123"
    // gives 123 | 0x10000000 = 0x1000007B, and "LR5" gives 0x40000005. "LP" and "LR" are tested
    // before "L", which would also match them.
    const auto number = [&roomId](int from) { return uint32_t(roomId.mid(from).toInt()); };
    if (roomId.startsWith(QLatin1Char('C')))
        return number(1) | 0x20000000u;
    if (roomId.startsWith(QLatin1Char('F')))
        return number(1) | 0x60000000u;
    if (roomId.startsWith(QLatin1String("LP")))
        return number(2) | 0x50000000u;
    if (roomId.startsWith(QLatin1String("LR")))
        return number(2) | 0x40000000u;
    if (roomId.startsWith(QLatin1Char('L')))
        return number(2) | 0x30000000u;
    if (roomId.startsWith(QLatin1Char('R')))
        return number(1) | 0x10000000u;
    if (roomId.startsWith(QLatin1Char('U')))
        return number(2) | 0x70000000u;
    // An id without a known prefix is read whole as a number.
    return uint32_t(roomId.toInt());
}

int randomInt(int from, int to)
{
    // QRandomGenerator::bounded excludes its upper bound, so the + 1 makes to reachable:
    // randomInt(2, 3) gives 2 or 3.
    return int(QRandomGenerator::global()->bounded(from, to + 1));
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString md5Upper(const QString &password)
{
    // The password sent at sign-in is the upper-case hex MD5 of its UTF-8 bytes.
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

ilive::String sdkString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return ilive::String(bytes.constData(), size_t(bytes.size()));
}

template <typename T>
bool parse(T *message, const QByteArray &payload)
{
    return message->ParseFromArray(payload.constData(), payload.size());
}

} // namespace

// Gifts and stamps go to whoever is on air, otherwise to the room's owner, otherwise to the host.
// The result is empty when there is none.
QString YSimBotRoom::receiver() const
{
    if (!onAirId.isEmpty())
        return onAirId;
    if (!ownerId.isEmpty())
        return ownerId;
    return hostId;
}

// Handed to the SDK as its user data, and owned by m_pending until finish removes it.
struct YSimBot::Pending
{
    YSimBot *bot = nullptr;
    quint64 op = 0;
    std::function<void(bool)> done;
};

YSimBot::YSimBot(Kind kind, const QString &account, const QString &password, const YSimBotEnv &env, QObject *parent)
    : QObject(parent), m_kind(kind), m_account(account), m_password(password), m_env(env)
{
    m_link = new YSimBotLink(*env.ids, env.businessUrl, this);
    connect(m_link, &YSimBotLink::sigBroadcast, this, &YSimBot::onBroadcast);
    YLiveSdkSettings sdkSettings;
    sdkSettings.relayUrl = QUrl(env.relayUrl);
    sdkSettings.testDevices = true;
    sdkSettings.systemDevices = false; // never the machine's camera or microphone
    m_sdk = std::make_unique<YLiveSdk>(sdkSettings);
    m_sdk->init(0, 0, true, false);
    m_sdk->setMessageCallback(&YSimBot::sdkMessage, this);
    // One single-shot timer per act. Each firing acts and then schedules its next shot, so the
    // rate comes from the chain of delays.
    for (Act a : {Act::Chat, Act::Gift, Act::Stamp, Act::Screen, Act::Mic}) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, a] {
            act(a);
            schedule(a);
        });
        m_timers[a] = timer;
    }
}

YSimBot::~YSimBot()
{
    // The SDK's threads end here; after this no callback can name this bot.
    m_sdk.reset();
}

QJsonObject YSimBot::stats() const
{
    return {{"userId", m_userId}, {"account", m_account}, {"room", roomId()},
            {"chatSent", m_chatSent}, {"giftsSent", m_giftsSent}, {"stampsSent", m_stampsSent},
            {"linked", m_linked}, {"camera", m_cameraOpen}};
}

// ---------------------------------------------------------------- the SDK's callbacks

void *YSimBot::pending(std::function<void(bool)> done)
{
    auto p = std::make_unique<Pending>();
    p->bot = this;
    // Op numbers only grow, so a late callback can never match a newer operation.
    p->op = ++m_nextOp;
    p->done = std::move(done);
    void *data = p.get();
    m_pending[p->op] = std::move(p);
    return data;
}

void YSimBot::sdkSuccess(void *data)
{
    // Runs on an SDK thread. It copies the op and the bot out of the record and queues finish onto
    // the bot's thread, the only place m_pending is touched.
    auto *p = static_cast<Pending *>(data);
    const quint64 op = p->op;
    YSimBot *bot = p->bot;
    QMetaObject::invokeMethod(bot, [bot, op] { bot->finish(op, true); }, Qt::QueuedConnection);
}

// The same as sdkSuccess with ok false; the error code and text are dropped.
void YSimBot::sdkError(int, const char *, void *data)
{
    auto *p = static_cast<Pending *>(data);
    const quint64 op = p->op;
    YSimBot *bot = p->bot;
    QMetaObject::invokeMethod(bot, [bot, op] { bot->finish(op, false); }, Qt::QueuedConnection);
}

void YSimBot::finish(quint64 op, bool ok)
{
    const auto it = m_pending.find(op);
    // An op no longer in the map is ignored, so a second callback for the same record does
    // nothing.
    if (it == m_pending.end())
        return;
    // done is moved out before the erase, because erasing destroys the Pending that holds it. done
    // may itself start new operations.
    const std::function<void(bool)> done = std::move(it->second->done);
    m_pending.erase(it);
    if (done)
        done(ok);
}

void YSimBot::sdkMessage(const ilive::Message &message, void *data)
{
    // For this callback the user data is the bot itself, as registered in the constructor. Only
    // text elements are collected; custom elements are skipped.
    auto *bot = static_cast<YSimBot *>(data);
    const QString sender = QString::fromUtf8(message.sender.c_str(), int(message.sender.size()));
    QStringList texts;
    for (const ilive::MessageElem *elem : message.elems) {
        if (elem->type == ilive::TEXT) {
            const ilive::String &t = static_cast<const ilive::MessageTextElem *>(elem)->content;
            texts << QString::fromUtf8(t.c_str(), int(t.size()));
        }
    }
    QMetaObject::invokeMethod(bot, [bot, sender, texts] { bot->onChat(sender, texts); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- signing in

void YSimBot::start()
{
    signIn();
}

void YSimBot::signIn()
{
    UserCmd::login login;
    // A flat list read two at a time: user_from is mobile, phoneNumber is the account, password is
    // the hash.
    const QStringList pairs{"user_from", "mobile", "phoneNumber", m_account, "password", md5Upper(m_password)};
    for (int i = 0; i < pairs.size(); i += 2) {
        login.add_paramkey(utf8(pairs.at(i)));
        login.add_paramvalue(utf8(pairs.at(i + 1)));
    }
    // Three steps in order. login gives the user id and ticket; logon with them gives the
    // broadcast host, port and SDK signature; then the SDK sign-in. A refusal at either server
    // step logs and stops, and the bot stays signed out.
    m_link->post("UserCmd.login", login, [this](int state, const QByteArray &payload) {
        UserResp::loginResp answer;
        if (state != kOk || !parse(&answer, payload)) {
            qWarning().noquote() << "bot" << m_account << "sign-in refused, state" << state;
            return;
        }
        UserCmd::logon logon;
        logon.set_userid(answer.userid());
        logon.set_ticktoken(answer.ticktoken());
        const QString userId = QString::fromStdString(answer.userid());
        const QString ticket = QString::fromStdString(answer.ticktoken());
        m_link->post("UserCmd.logon", logon, [this, userId, ticket](int logonState, const QByteArray &logonPayload) {
            UserResp::logonResp logonAnswer;
            if (logonState != kOk || !parse(&logonAnswer, logonPayload)) {
                qWarning().noquote() << "bot" << m_account << "logon refused, state" << logonState;
                return;
            }
            m_userId = userId;
            m_link->openBroadcast(QString::fromStdString(logonAnswer.host()), quint16(logonAnswer.port()), userId,
                                  ticket);
            // Runs after m_userId is set, since the balance query names the user.
            readBalance();
            m_sdk->login(sdkString(userId), ilive::String(logonAnswer.tlssig().c_str()), &YSimBot::sdkSuccess,
                         &YSimBot::sdkError, pending([this](bool ok) {
                             // A room given by follow before the SDK was online is entered now.
                             m_sdkOnline = ok;
                             if (!ok)
                                 qWarning().noquote() << "bot" << m_account << "live SDK sign-in failed";
                             else if (!m_room.roomId.isEmpty())
                                 follow(m_room);
                         }),
                         ilive::String());
        });
    });
}

void YSimBot::retire()
{
    m_retired = true;
    // Clearing the wanted room means a later follow call cannot start a new entry.
    m_room = YSimBotRoom();
    stopActs();
    // Whatever happens on the way out, the bot is gone soon.
    QTimer::singleShot(20000, this, &QObject::deleteLater);
    // An entry under way is answered first: signing out before it would leave
    // the server with a member nobody is (it keeps rooms across sign-outs).
    if (!m_busy)
        finishRetiring();
}

void YSimBot::finishRetiring()
{
    // Sign-out closes the broadcast channel, tells the server the user is offline and deletes the
    // bot on any answer. The 20-second timer covers an answer that never comes.
    auto signOut = [this] {
        m_link->closeBroadcast();
        m_link->post("UserCmd.offline", UserCmd::offline(), [this](int, const QByteArray &) { deleteLater(); });
    };
    // Still in a room: leave first. leaveRoom's completion calls finishRetiring again, this time
    // with m_inRoom false.
    if (m_inRoom)
        leaveRoom(signOut);
    else
        signOut();
}

void YSimBot::readBalance()
{
    // Without the control hook the balances keep their initial values and change only locally.
    if (!m_env.control)
        return;
    const QJsonObject answer = m_env.control(QStringLiteral("balance"), {{"userId", m_userId}});
    // JSON numbers are doubles; diamonds are truncated to an integer.
    m_diamonds = qint64(answer.value("diamonds").toDouble());
    m_ingots = answer.value("ingots").toDouble();
}

// ---------------------------------------------------------------- rooms

void YSimBot::setSettings(const YSimBotSettings &settings)
{
    m_settings = settings;
    // New rates take effect at once, because all timers restart.
    if (m_inRoom)
        scheduleAll();
}

void YSimBot::follow(const YSimBotRoom &room)
{
    // The wanted room is stored before any early return, so the next call, such as the one after
    // the SDK sign-in, uses it.
    m_room = room;
    if (!signedIn() || m_busy)
        return; // picked up again on the next look
    // Same room: the snapshot's member list decides whether the server still has the bot.
    if (m_inRoom && room.roomId == m_roomId) {
        // Kicked or gone: the server no longer has us.
        if (!room.members.contains(m_userId)) {
            m_inRoom = false;
            stopActs();
            // Only the SDK room is quit; the server has already dropped the member, so no
            // RoomCmd.leave is sent.
            m_sdk->quitRoom(&YSimBot::sdkSuccess, &YSimBot::sdkError, pending([](bool) {}), 1);
            m_barredRoom = room.roomId;
            // Barred for kKickPauseMs, so the next snapshot does not bring the bot straight back.
            m_barredUntilMs = QDateTime::currentMSecsSinceEpoch() + kKickPauseMs;
            return;
        }
        if (m_kind == Kind::Anchor)
            syncAnchor();
        return;
    }
    // In another room: leave it, then follow m_room again, which may have changed by then.
    if (m_inRoom) {
        leaveRoom([this] { follow(m_room); });
        return;
    }
    if (room.roomId.isEmpty())
        return;
    if (room.roomId == m_barredRoom && QDateTime::currentMSecsSinceEpoch() < m_barredUntilMs)
        return;
    enterRoom(room);
}

void YSimBot::enterRoom(const YSimBotRoom &room)
{
    // Stays set until the last step answers, so follow and act leave the bot alone meanwhile.
    m_busy = true;
    const QString roomId = room.roomId;
    // The SDK join runs only after the server has accepted the entry.
    auto joinSdk = [this, roomId] {
        ilive::iLiveRoomOption option;
        option.roomId = sdkRoomNumber(roomId);
        const QByteArray group = roomId.toUtf8();
        option.groupId = ilive::String(group.constData(), size_t(group.size()));
        option.controlRole = ilive::String(m_kind == Kind::Anchor ? "LivePcAnchor" : "livePcUser");
        option.authBits = uint64_t(kChannelRightsForBots);
        // Bots show no video: they never decode what the room streams.
        option.videoRecvMode = ilive::VIDEO_RECV_MODE_SEMI_AUTO_RECV_CAMERA_VIDEO;
        option.data = pending([this, roomId](bool ok) {
            m_busy = false;
            if (m_retired) {
                // In the server's room either way; the way out leaves it.
                m_inRoom = true;
                m_roomId = roomId;
                finishRetiring();
                return;
            }
            if (!ok) {
                qWarning().noquote() << "bot" << m_account << "could not join the live room of" << roomId;
                // The server entry is undone when the SDK room could not be joined, so the server
                // does not keep a member who is not in the live room.
                RoomCmd::leave leave;
                leave.set_roomid(utf8(roomId));
                m_link->post("RoomCmd.leave", leave, [](int, const QByteArray &) {});
                return;
            }
            m_inRoom = true;
            m_roomId = roomId;
            // A fresh room: no microphone application and no link carry over.
            m_micApplied = false;
            m_linked = false;
            scheduleAll();
            if (m_kind == Kind::Anchor)
                syncAnchor();
        });
        m_sdk->createRoom(option, &YSimBot::sdkSuccess, &YSimBot::sdkError);
    };
    auto enter = [this, roomId, joinSdk] {
        RoomCmd::enter enterRequest;
        enterRequest.set_roomid(utf8(roomId));
        m_link->post("RoomCmd.enter", enterRequest, [this, roomId, joinSdk](int state, const QByteArray &) {
            // kAlreadyInRoom counts as entered. A kick answer bars the room just like a kick seen
            // in the snapshot.
            if (state != kOk && state != kAlreadyInRoom) {
                m_busy = false;
                if (state == kKickedOut) {
                    m_barredRoom = roomId;
                    m_barredUntilMs = QDateTime::currentMSecsSinceEpoch() + kKickPauseMs;
                }
                if (m_retired)
                    finishRetiring();
                return;
            }
            // Retiring after a successful entry: marked as in the room, so the way out sends the
            // leave, and the SDK room is never joined.
            if (m_retired) {
                m_busy = false;
                m_inRoom = true;
                m_roomId = roomId;
                finishRetiring();
                return;
            }
            joinSdk();
        });
    };
    // An anchor entering a guild channel (kind 2) first enters it as a union live room. The normal
    // entry follows only on success.
    if (m_kind == Kind::Anchor && room.kind == 2) {
        LiveRoomCmd::enterUnionLiveRoom union_;
        union_.set_unionliveroomid(utf8(roomId));
        m_link->post("LiveRoomCmd.enterUnionLiveRoom", union_, [this, enter](int state, const QByteArray &) {
            if (state != kOk || m_retired) {
                m_busy = false;
                if (m_retired)
                    finishRetiring();
                else
                    qWarning().noquote() << "bot" << m_account << "may not enter the channel, state" << state;
                return;
            }
            enter();
        });
        return;
    }
    enter();
}

void YSimBot::leaveRoom(std::function<void()> then)
{
    // State is cleared before the server answers, so timers and broadcasts stop acting on the room
    // at once. The SDK room is quit after the server's answer, whatever its state, and m_busy
    // holds until the quit completes.
    stopActs();
    setCamera(false);
    m_linked = false;
    m_busy = true;
    const QString roomId = m_roomId;
    m_inRoom = false;
    RoomCmd::leave leave;
    leave.set_roomid(utf8(roomId));
    m_link->post("RoomCmd.leave", leave, [this, then](int, const QByteArray &) {
        m_sdk->quitRoom(&YSimBot::sdkSuccess, &YSimBot::sdkError, pending([this, then](bool) {
                            m_busy = false;
                            m_roomId.clear();
                            // Retirement takes priority over then.
                            if (m_retired)
                                finishRetiring(); // signs out now that it is out
                            else if (then)
                                then();
                        }),
                        1);
    });
}

// ---------------------------------------------------------------- acting at the set rates

void YSimBot::stopActs()
{
    for (auto &entry : m_timers)
        entry.second->stop();
}

void YSimBot::scheduleAll()
{
    stopActs();
    if (!m_inRoom)
        return;
    for (auto &entry : m_timers)
        schedule(entry.first);
}

void YSimBot::schedule(Act a)
{
    QTimer *timer = m_timers[a];
    timer->stop();
    // Anchors never act on timers, and outside a room the timer just stays stopped.
    if (!m_inRoom || m_kind == Kind::Anchor)
        return;
    double rate = 0;
    switch (a) {
    case Act::Chat: rate = m_settings.chatPerMinute; break;
    case Act::Gift: rate = m_settings.giftPerMinute; break;
    case Act::Stamp: rate = m_settings.stampPerMinute; break;
    case Act::Screen: rate = m_settings.screenPerMinute; break;
    case Act::Mic: rate = m_settings.micPerMinute; break;
    }
    if (rate <= 0)
        return;
    // Even spacing with a little jitter: the count over a minute stays close to the rate.
    const double meanMs = 60000.0 / rate;
    // Example: 6 a minute gives a mean of 10000 ms and a delay from 9000 to 11000 ms. max(1, …)
    // keeps a very high rate from giving 0.
    const int ms = std::max(1, int(meanMs * (0.9 + 0.2 * QRandomGenerator::global()->generateDouble())));
    timer->start(ms);
}

void YSimBot::act(Act a)
{
    // While entering or leaving, the act is skipped, but the timer's callback still schedules the
    // next one.
    if (!m_inRoom || m_busy)
        return;
    switch (a) {
    case Act::Chat: chat(); break;
    case Act::Gift: gift(); break;
    case Act::Stamp: stamp(); break;
    case Act::Screen: screen(); break;
    case Act::Mic: applyMic(); break;
    }
}

void YSimBot::chat()
{
    // Numbered, so a listener can tell whether a line went missing.
    const int seq = ++m_chatSeq;
    const QString line = QStringLiteral("%1 #%2").arg(QString::fromUtf8(kLines[randomInt(0, 15)])).arg(seq);
    ilive::Message message;
    // Every third line goes as a custom JSON element instead of text. Of those, lines whose number
    // is a multiple of 6 carry a fans-club name; the rest carry an empty one.
    if (seq % 3 == 0) {
        // Some lines carry the sender's data, as the mobile apps send them.
        const QJsonObject o{{"text", line},
                            {"userId", m_userId},
                            {"fansClubName", seq % 2 == 0 ? QStringLiteral("星光粉丝团") : QString()}};
        const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
        message.addElem(new ilive::MessageCustomElem(ilive::String(json.constData(), size_t(json.size()))));
    } else {
        message.addElem(new ilive::MessageTextElem(sdkString(line)));
    }
    // m_chatSent counts only messages the SDK confirmed.
    m_sdk->sendGroupMessage(message, &YSimBot::sdkSuccess, &YSimBot::sdkError, pending([this](bool ok) {
                                if (ok)
                                    ++m_chatSent;
                            }));
}

void YSimBot::gift()
{
    const QString to = m_room.receiver();
    if (to.isEmpty() || to == m_userId)
        return;
    struct Choice { QString giftId; int price; bool ingots; };
    QVector<Choice> affordable;
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const YSimDemoGift &g : YSimDemo::gifts()) {
        // endTime is compared as text against now in the layout yyyy-MM-dd HH:mm:ss. That order
        // matches time only when endTime uses the same layout.
        if (!g.valid || g.endTime < now)
            continue;
        // Gift type 3 is paid in ingots; every other type is paid in diamonds.
        const bool ingots = g.giftType == 3;
        if (ingots ? g.price <= m_ingots : g.price <= m_diamonds)
            affordable.append({g.giftId, g.price, ingots});
    }
    if (affordable.isEmpty())
        return; // spent: within the balance means not at all
    const Choice c = affordable.at(randomInt(0, affordable.size() - 1));
    BagCmd::sendGiftNew request;
    request.set_userid(utf8(to));
    request.set_giftid(utf8(c.giftId));
    request.set_giftnum(1);
    request.set_roomid(utf8(m_roomId));
    // Taken off the bot's own count at once, so two gifts in flight cannot overspend.
    if (c.ingots)
        m_ingots -= c.price;
    else
        m_diamonds -= c.price;
    // On kShort the local balance is reread rather than restored, since the server's balance is
    // what ran out. Any other failure gives the price back.
    m_link->post("BagCmd.sendGiftNew", request, [this, c](int state, const QByteArray &) {
        if (state == kOk) {
            ++m_giftsSent;
            return;
        }
        if (state == kShort) {
            readBalance();
            return;
        }
        if (c.ingots)
            m_ingots += c.price;
        else
            m_diamonds += c.price;
    });
}

void YSimBot::stamp()
{
    const QString to = m_room.receiver();
    if (to.isEmpty() || to == m_userId)
        return;
    const auto stamps = YSimDemo::stamps();
    // The stamp is picked at random whatever its price. The turn is skipped when that price
    // exceeds the diamonds left.
    const YSimDemo::Stamp s = stamps.at(randomInt(0, stamps.size() - 1));
    // The first ';' field is the price charged here: "10;50" gives 10.
    const int price = s.prices.section(QLatin1Char(';'), 0, 0).toInt();
    if (price > m_diamonds)
        return;
    m_diamonds -= price;
    MyCmd::sendStamp request;
    request.set_userid(utf8(to));
    request.set_stampid(s.stampId);
    request.set_stampactiontype(1);
    request.set_roomid(utf8(m_roomId));
    m_link->post("MyCmd.sendStamp", request, [this, price](int state, const QByteArray &) {
        if (state == kOk) {
            ++m_stampsSent;
            return;
        }
        if (state == kShort)
            readBalance();
        else
            m_diamonds += price;
    });
}

void YSimBot::screen()
{
    if (!m_env.control)
        return;
    // 2 a share, 3 a follow, as a viewer's app reports them.
    m_env.control(QStringLiteral("screen"), {{"roomId", m_roomId}, {"userId", m_userId}, {"type", randomInt(2, 3)}});
}

void YSimBot::applyMic()
{
    // One application at a time. The flag clears on a refused request, on hang-up or on entering a
    // room.
    if (m_micApplied)
        return;
    RoomCmd::action request;
    request.set_roomid(utf8(m_roomId));
    request.set_acttype(ApplyMic);
    request.set_targetid(utf8(m_userId));
    request.set_position(randomInt(1, 2));
    m_micApplied = true;
    m_link->post("RoomCmd.action", request, [this](int state, const QByteArray &) {
        if (state != kOk)
            m_micApplied = false;
    });
}

// ---------------------------------------------------------------- what the room tells

void YSimBot::onBroadcast(const QString &name, const QByteArray &payload)
{
    if (name != QLatin1String("RoomResult.RoomActionBroadcast"))
        return;
    RoomResult::RoomActionBroadcast cast;
    // Only action broadcasts for the current room that are aimed at this bot are handled.
    if (!parse(&cast, payload) || QString::fromStdString(cast.roomid()) != m_roomId || !m_inRoom)
        return;
    const QString target = QString::fromStdString(cast.targetid());
    if (target != m_userId)
        return;
    // UpOnMic links with the broadcast's position as the microphone type. An anchor answers
    // HostOffers with OnAir for itself, and the OnAir and OffAir broadcasts switch its camera.
    switch (cast.acttype()) {
    case UpOnMic:
        takeLink(true, cast.position());
        break;
    case Disconnect:
        takeLink(false, 0);
        break;
    case HostOffers:
        if (m_kind == Kind::Anchor) {
            RoomCmd::action accept;
            accept.set_roomid(utf8(m_roomId));
            accept.set_acttype(OnAir);
            accept.set_targetid(utf8(m_userId));
            m_link->post("RoomCmd.action", accept, [](int, const QByteArray &) {});
        }
        break;
    case OnAir:
        if (m_kind == Kind::Anchor)
            setCamera(true);
        break;
    case OffAir:
        if (m_kind == Kind::Anchor)
            setCamera(false);
        break;
    default:
        break;
    }
}

void YSimBot::takeLink(bool on, int micType)
{
    // A repeated broadcast of the current link state is ignored.
    if (on == m_linked)
        return;
    m_linked = on;
    // Unlinking closes the devices at once and drops back to the viewer role.
    if (!on) {
        m_micApplied = false;
        m_sdk->closeMic();
        m_sdk->closeCamera();
        m_cameraOpen = false;
        m_sdk->changeRole(ilive::String("livePcUser"), &YSimBot::sdkSuccess, &YSimBot::sdkError,
                          pending([](bool) {}));
        return;
    }
    // A linked member may publish: the test tone, and the test pattern for a video link.
    m_sdk->changeRole(ilive::String("LivePcAnchor"), &YSimBot::sdkSuccess, &YSimBot::sdkError,
                      pending([this, micType](bool ok) {
                          // The link may have ended while the role change was pending; then
                          // nothing is opened.
                          if (!ok || !m_linked)
                              return;
                          m_sdk->openMic(ilive::String(YLiveDevices::testMicId()));
                          // Microphone type 1 links with sound only, so no camera is opened.
                          if (micType != 1) {
                              m_cameraOpen = m_sdk->openCamera(ilive::String(YLiveDevices::testCameraId()))
                                  == ilive::NO_ERR;
                          }
                      }));
    // Hang up after a while, leaving the seat to the next in the queue.
    QTimer::singleShot(randomInt(15000, 40000), this, [this] {
        // Skipped when the link has ended or the bot has left. If a new link started within that
        // time, this timer still hangs it up.
        if (!m_linked || !m_inRoom)
            return;
        RoomCmd::action request;
        request.set_roomid(utf8(m_roomId));
        request.set_acttype(Disconnect);
        request.set_targetid(utf8(m_userId));
        m_link->post("RoomCmd.action", request, [](int, const QByteArray &) {});
    });
}

void YSimBot::onChat(const QString &sender, const QStringList &texts)
{
    // Only viewer bots answer prank menus.
    if (!m_inRoom || m_kind != Kind::Viewer)
        return;
    for (const QString &text : texts) {
        if (!text.contains(kPrankMenuMarker))
            continue;
        // What remains after removing the marker is the anchor id; if nothing remains, the sender
        // is used.
        QString anchorId = text;
        anchorId.remove(kPrankMenuMarker);
        anchorId = anchorId.trimmed();
        if (anchorId.isEmpty())
            anchorId = sender;
        LiveRoomCmd::getPrankList request;
        request.set_roomid(utf8(m_roomId));
        request.set_anchorid(utf8(anchorId));
        m_link->post("LiveRoomCmd.getPrankList", request, [this](int state, const QByteArray &payload) {
            LiveRoomResp::getPrankListResp answer;
            if (state != kOk || !parse(&answer, payload) || answer.datas_size() == 0)
                return;
            const QString item = QString::fromStdString(answer.datas(randomInt(0, answer.datas_size() - 1)));
            // A person takes a moment to choose.
            QTimer::singleShot(randomInt(500, 3000), this, [this, item] {
                if (!m_inRoom)
                    return;
                ilive::Message message;
                message.addElem(new ilive::MessageTextElem(sdkString(kPrankChoiceMarker + item)));
                m_sdk->sendGroupMessage(message, &YSimBot::sdkSuccess, &YSimBot::sdkError, pending([](bool) {}));
            });
        });
        // Only the first menu in a message is answered.
        return;
    }
}

// ---------------------------------------------------------------- the anchor bot

void YSimBot::syncAnchor()
{
    if (!m_inRoom)
        return;
    // The snapshot's onAirId drives the camera: on air opens it, off air closes it.
    const bool onAirNow = m_room.onAirId == m_userId;
    setCamera(onAirNow);
    // Back in the rotation after each turn.
    if (!onAirNow && !m_room.liveList.contains(m_userId) && !m_joiningList) {
        m_joiningList = true;
        RoomCmd::action request;
        request.set_roomid(utf8(m_roomId));
        request.set_acttype(JoinList);
        request.set_targetid(utf8(m_userId));
        m_link->post("RoomCmd.action", request, [this](int, const QByteArray &) { m_joiningList = false; });
    }
}

void YSimBot::setCamera(bool on)
{
    // Does nothing when already in the wanted state, and opening also needs a room. m_cameraOpen
    // records only whether openCamera succeeded; the microphone follows the camera.
    if (on == m_cameraOpen || (on && !m_inRoom))
        return;
    if (on) {
        m_cameraOpen = m_sdk->openCamera(ilive::String(YLiveDevices::testCameraId())) == ilive::NO_ERR;
        m_sdk->openMic(ilive::String(YLiveDevices::testMicId()));
    } else {
        m_sdk->closeCamera();
        m_sdk->closeMic();
        m_cameraOpen = false;
    }
}
