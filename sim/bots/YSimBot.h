#pragma once

#include "YSimBotSettings.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

namespace ilive {
class Message;
}
class YLiveSdk;
class YSimBotLink;
class YSimProtoIds;

// What a bot needs from the simulator it lives in.
struct YSimBotEnv
{
    const YSimProtoIds *ids = nullptr;
    QString businessUrl;   // http://127.0.0.1:<port>/yanto
    QString relayUrl;      // ws://127.0.0.1:<port>
    // Control calls run in the simulator (balances, follows and shares).
    std::function<QJsonObject(const QString &call, const QJsonObject &args)> control;
};

// A room as the bots see it: who owns, hosts and is on air.
struct YSimBotRoom
{
    QString roomId;
    int kind = 0; // 1 an anchor's own room, 2 a guild channel
    QString ownerId;
    QString unionId;
    QString hostId;
    QString onAirId;
    QStringList liveList;
    QStringList members;

    // Whom a gift or stamp goes to: the anchor on air, the owner, else the host.
    QString receiver() const;
};

// One demo bot: a client of its own (business session, broadcast connection,
// live SDK object) that signs in, follows the room it is sent to and acts there
// at the rates of its settings. Viewers chat, gift, stamp, follow and share,
// apply for the microphone and answer prank menus; the anchor streams its test
// devices in a guild channel and queues for the rotation again after each turn.
class YSimBot final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YSimBot)

public:
    enum class Kind { Viewer, Anchor };
    YSimBot(Kind kind, const QString &account, const QString &password, const YSimBotEnv &env,
            QObject *parent = nullptr);
    ~YSimBot() override;

    void start();
    // Leaves the room, signs out and deletes itself.
    void retire();
    void setSettings(const YSimBotSettings &settings);
    // The room to be in (empty: none) and its latest state.
    void follow(const YSimBotRoom &room);

    QString userId() const { return m_userId; }
    QString roomId() const { return m_inRoom ? m_roomId : QString(); }
    bool signedIn() const { return !m_userId.isEmpty() && m_sdkOnline; }
    int chatSent() const { return m_chatSent; }
    int giftsSent() const { return m_giftsSent; }
    int stampsSent() const { return m_stampsSent; }
    bool linked() const { return m_linked; }
    bool onAir() const { return m_cameraOpen && m_kind == Kind::Anchor; }
    QJsonObject stats() const;

private:
    enum class Act { Chat, Gift, Stamp, Screen, Mic };
    struct Pending;

    void signIn();
    void enterRoom(const YSimBotRoom &room);
    void leaveRoom(std::function<void()> then);
    void finishRetiring();
    void schedule(Act act);
    void scheduleAll();
    void stopActs();
    void act(Act act);
    void chat();
    void gift();
    void stamp();
    void screen();
    void applyMic();
    void onBroadcast(const QString &name, const QByteArray &payload);
    void onChat(const QString &sender, const QStringList &texts);
    void takeLink(bool on, int micType);
    void syncAnchor();
    void setCamera(bool on);
    void readBalance();

    // SDK operations: the continuation runs on this object's thread.
    void *pending(std::function<void(bool ok)> done);
    static void sdkSuccess(void *data);
    static void sdkError(int code, const char *desc, void *data);
    static void sdkMessage(const ilive::Message &message, void *data);
    void finish(quint64 op, bool ok);

    const Kind m_kind;
    const QString m_account;
    const QString m_password;
    YSimBotEnv m_env;
    YSimBotSettings m_settings;
    YSimBotLink *m_link = nullptr;
    std::unique_ptr<YLiveSdk> m_sdk;
    std::map<quint64, std::unique_ptr<Pending>> m_pending;
    quint64 m_nextOp = 0;

    QString m_userId;
    bool m_sdkOnline = false;
    bool m_busy = false;       // entering or leaving
    bool m_retired = false;    // going: the step under way ends in finishRetiring()
    bool m_inRoom = false;
    QString m_roomId;
    YSimBotRoom m_room;
    QString m_barredRoom;      // kicked from it: stay out for a while
    qint64 m_barredUntilMs = 0;
    std::map<Act, QTimer *> m_timers;

    qint64 m_diamonds = 0;
    double m_ingots = 0;
    int m_chatSent = 0;
    int m_chatSeq = 0;
    int m_giftsSent = 0;
    int m_stampsSent = 0;
    bool m_micApplied = false;
    bool m_linked = false;
    bool m_cameraOpen = false;
    bool m_joiningList = false;
    QString m_lastPrankMenu;
};
