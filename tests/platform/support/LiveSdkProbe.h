/*
 * Collects, under one mutex, what SDK callbacks report for one client, so test code on another
 * thread can poll and drain it. A LiveSdkProbe is passed as the void* user data to plain-function
 * callbacks and to the PROBE_OK and PROBE_ERR lambdas. These turn each outcome into an event
 * string, or append a chat, a member-status list or a disconnect. LiveSdkClient owns a YLiveSdk
 * built against a relay URL together with its probe, and wraps login, room and message calls so
 * each one reports back into that probe. The take methods empty a list while returning it, so a
 * test sees each record only once.
 */
#pragma once

// Records what one SDK object's callbacks report, from whatever thread they
// run on. Its address is the callbacks' user data.

#include "YLiveSdk.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <atomic>

struct LiveSdkProbe
{
    struct Chat
    {
        QString sender;
        qint64 time = 0;
        QList<QPair<int, QByteArray>> elems;
    };

    mutable QMutex mutex;
    QStringList events;                    // "login:ok", "room:err:8011", ...
    QList<Chat> chats;
    QList<QPair<int, QStringList>> statuses; // member-status: event, ids
    QList<QPair<int, QString>> disconnects;  // room-disconnect: reason, desc
    // Every thread that any recorded callback ran on; it is a set, so repeated calls from one
    // thread count once.
    QSet<QThread *> threads;
    int forceOffline = 0;

    // Takes no lock itself; every caller shown already holds mutex when it calls this.
    void note(QThread *thread) { threads.insert(thread); }
    void add(const QString &event)
    {
        QMutexLocker lock(&mutex);
        note(QThread::currentThread());
        events.append(event);
    }
    QStringList takeEvents()
    {
        QMutexLocker lock(&mutex);
        // Swaps in an empty list under the lock, so events that arrive afterwards go to the next
        // take.
        return std::exchange(events, {});
    }
    int eventCount() const
    {
        QMutexLocker lock(&mutex);
        return events.size();
    }
    bool has(const QString &event) const
    {
        QMutexLocker lock(&mutex);
        return events.contains(event);
    }
    int chatCount() const
    {
        QMutexLocker lock(&mutex);
        return chats.size();
    }
    bool hasChat(const QByteArray &text) const
    {
        QMutexLocker lock(&mutex);
        for (const Chat &chat : chats) {
            // Only the first element's bytes are compared, so a message whose matching text is in
            // its second element does not count.
            if (!chat.elems.isEmpty() && chat.elems.first().second == text)
                return true;
        }
        return false;
    }
    QList<Chat> takeChats()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(chats, {});
    }
    QList<QPair<int, QStringList>> takeStatuses()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(statuses, {});
    }
    int statusCount() const
    {
        QMutexLocker lock(&mutex);
        return statuses.size();
    }
    int disconnectCount() const
    {
        QMutexLocker lock(&mutex);
        return disconnects.size();
    }

    // Plain-function callbacks, as a caller of the SDK writes them.
    static LiveSdkProbe *of(void *data) { return static_cast<LiveSdkProbe *>(data); }
    static void onMessage(const ilive::Message &msg, void *data)
    {
        Chat chat;
        chat.sender = QString::fromUtf8(msg.sender.c_str());
        chat.time = msg.time;
        // The whole record is built before locking, so the mutex is held only for the append. A
        // TEXT element contributes its content, any other type is read as a custom element's data,
        // and the type is stored as an int.
        for (const ilive::MessageElem *elem : msg.elems) {
            const ilive::String &bytes = elem->type == ilive::TEXT
                                             ? static_cast<const ilive::MessageTextElem *>(elem)->content
                                             : static_cast<const ilive::MessageCustomElem *>(elem)->data;
            // The explicit size keeps embedded zero bytes that a C-string copy would cut off.
            chat.elems.append({int(elem->type), QByteArray(bytes.c_str(), int(bytes.size()))});
        }
        LiveSdkProbe *probe = of(data);
        QMutexLocker lock(&probe->mutex);
        probe->note(QThread::currentThread());
        probe->chats.append(chat);
    }
    static void onMemberStatus(ilive::E_EndpointEventId event, const ilive::Vector<ilive::String> &ids, void *data)
    {
        QStringList list;
        for (const ilive::String &id : ids)
            list.append(QString::fromUtf8(id.c_str()));
        LiveSdkProbe *probe = of(data);
        QMutexLocker lock(&probe->mutex);
        probe->note(QThread::currentThread());
        probe->statuses.append({int(event), list});
    }
    static void onRoomDisconnect(int reason, const char *desc, void *data)
    {
        LiveSdkProbe *probe = of(data);
        QMutexLocker lock(&probe->mutex);
        probe->note(QThread::currentThread());
        probe->disconnects.append({reason, QString::fromUtf8(desc)});
    }
};

// Captureless lambdas, so they convert to the plain function pointers the SDK takes.
// PROBE_ERR("room") called with code 8011 records "room:err:8011", and the error text is dropped.
#define PROBE_OK(name) [](void *d) { LiveSdkProbe::of(d)->add(QStringLiteral(name ":ok")); }
#define PROBE_ERR(name)                                                                                          \
    [](int code, const char *, void *d) { LiveSdkProbe::of(d)->add(QStringLiteral(name ":err:%1").arg(code)); }

// One client: an SDK object and its probe.
struct LiveSdkClient
{
    explicit LiveSdkClient(const QUrl &relay, bool testDevices = true)
    {
        YLiveSdkSettings settings;
        settings.relayUrl = relay;
        settings.systemDevices = false; // no sound server or camera needed
        settings.testDevices = testDevices;
        settings.requestTimeoutMs = 5000;
        sdk = std::make_unique<YLiveSdk>(settings);
        sdk->init(1, 1, true, false);
        // The message callback is set once, here, with the member probe as its data.
        sdk->setMessageCallback(&LiveSdkProbe::onMessage, &probe);
    }

    void login(const QString &userId, const QString &sig)
    {
        sdk->login(userId.toUtf8().constData(), sig.toUtf8().constData(), PROBE_OK("login"), PROBE_ERR("login"),
                   &probe, "");
    }
    void createRoom(const QString &roomId, const char *role, quint64 authBits = ilive::AUTH_BITS_ALL,
                    quint32 roomNum = 0)
    {
        ilive::iLiveRoomOption option;
        // A nonzero roomNum wins. Otherwise the room id is parsed as a number: "1234" gives 1234,
        // while a non-numeric id such as "abc" gives 0.
        option.roomId = roomNum ? roomNum : roomId.toUInt();
        const QByteArray group = roomId.toUtf8();
        // The group id is built from the UTF-8 bytes with an explicit length, so it is the string
        // form of the room name.
        option.groupId = ilive::String(group.constData(), size_t(group.size()));
        option.authBits = authBits;
        option.controlRole = role;
        option.roomDisconnectListener = &LiveSdkProbe::onRoomDisconnect;
        option.memberStatusListener = &LiveSdkProbe::onMemberStatus;
        option.data = &probe;
        sdk->createRoom(option, PROBE_OK("room"), PROBE_ERR("room"));
    }
    void quitRoom() { sdk->quitRoom(PROBE_OK("quit"), PROBE_ERR("quit"), &probe, 1); }
    void changeRole(const char *role) { sdk->changeRole(role, PROBE_OK("role"), PROBE_ERR("role"), &probe); }
    void send(const ilive::Message &msg) { sdk->sendGroupMessage(msg, PROBE_OK("send"), PROBE_ERR("send"), &probe); }
    void sendText(const QByteArray &text)
    {
        ilive::Message msg;
        msg.addElem(new ilive::MessageTextElem(ilive::String(text.constData(), size_t(text.size()))));
        send(msg);
    }

    // Declared before sdk, so it is destroyed after sdk, and callbacks holding &probe cannot
    // outlive it.
    LiveSdkProbe probe;
    std::unique_ptr<YLiveSdk> sdk;
};
