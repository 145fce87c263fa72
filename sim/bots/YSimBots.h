#pragma once

#include "YSimBotSettings.h"

#include <QJsonObject>
#include <QMutex>
#include <QString>

class QThread;
class YSimBotCrowd;
class YSimServer;

// The demo bots of a running simulator: viewers who go where rooms open and an
// anchor who streams in a guild channel. They run on a thread of their own and
// talk to the simulator over its network ports like any client. Adds the
// "bots" control call (change count and rates at run time, read their state).
// Every call here is safe from any thread.
class YSimBots final
{
public:
    explicit YSimBots(YSimServer &server);
    ~YSimBots();
    YSimBots(const YSimBots &) = delete;
    YSimBots &operator=(const YSimBots &) = delete;

    // The server must be running. protoKeyPath: the message-id map the server
    // reads (empty: Config/Protokey.json beside the program).
    bool start(const YSimBotSettings &settings, const QString &protoKeyPath, QString *error = nullptr);
    void stop();

    bool apply(const QJsonObject &changes, QString *error);
    YSimBotSettings settings() const;
    // {"settings": {...}, "bots": [{userId, room, chatSent, ...}], "signedIn": n}
    QJsonObject status() const;

private:
    friend class YSimBotCrowd;
    void publish(const QJsonObject &bots, int signedIn); // from the crowd's thread

    YSimServer &m_server;
    QThread *m_thread = nullptr;
    YSimBotCrowd *m_crowd = nullptr;
    mutable QMutex m_mutex;
    YSimBotSettings m_settings;
    QJsonObject m_snapshot;
};
