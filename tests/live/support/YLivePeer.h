#pragma once

// Another member of a room, in the test process: its own business session (its own
// cookie jar and framing with the protoc classes) and its own SDK object on the relay.
// It is not a YLiveMgr: one engine per process.

#include "YLiveSdk.h"
#include "YLiveSdkSettings.h"
#include "YTestSession.h"

#include "RoomCmd.pb.h"

#include <QMutex>
#include <QtTest>

#include <atomic>
#include <memory>

class YLivePeer final
{
public:
    YLivePeer(quint16 businessPort, const QUrl &relay)
        : m_session(businessPort)
    {
        YLiveSdkSettings settings;
        settings.relayUrl = relay;
        settings.systemDevices = false;
        m_sdk = std::make_unique<YLiveSdk>(settings);
        m_sdk->init(0, 0, true, false);
        m_sdk->setMessageCallback(&YLivePeer::onMessage, this);
    }
    ~YLivePeer() { m_sdk.reset(); }
    Q_DISABLE_COPY_MOVE(YLivePeer)

    // Business sign-in and SDK sign-in with the signature the logon issued.
    bool signIn(const QString &account, const QString &password)
    {
        if (!m_session.signIn(account, password))
            return false;
        const std::string userId = m_session.userId().toStdString();
        m_done = 0;
        m_sdk->login(ilive::String(userId.c_str()), ilive::String(m_session.sdkSignature().c_str()),
                     &YLivePeer::onSuccess, &YLivePeer::onError, this, ilive::String());
        return waitDone();
    }

    // The business enter, then the SDK room with the given role.
    bool enterRoom(const QString &roomId, int sdkRoomId, const char *role = "livePcUser")
    {
        RoomCmd::enter enter;
        enter.set_roomid(roomId.toStdString());
        const int state = m_session.post("RoomCmd.enter", enter);
        if (state != 1 && state != 52)
            return false;
        ilive::iLiveRoomOption option;
        option.roomId = uint32_t(sdkRoomId);
        const QByteArray group = roomId.toUtf8();
        option.groupId = ilive::String(group.constData(), size_t(group.size()));
        option.controlRole = ilive::String(role);
        option.data = this;
        m_done = 0;
        m_sdk->createRoom(option, &YLivePeer::onSuccess, &YLivePeer::onError);
        return waitDone();
    }

    bool sendText(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        ilive::Message message;
        message.addElem(new ilive::MessageTextElem(ilive::String(utf8.constData(), size_t(utf8.size()))));
        return send(message);
    }
    bool sendCustom(const QByteArray &data)
    {
        ilive::Message message;
        message.addElem(new ilive::MessageCustomElem(ilive::String(data.constData(), size_t(data.size()))));
        return send(message);
    }

    // Texts of every element received so far, in order.
    QStringList received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    QString userId() const { return m_session.userId(); }
    ilive::iLive *sdk() const { return m_sdk.get(); }
    // The business side, for requests beyond entering.
    YTestSession &session() { return m_session; }

private:
    bool send(const ilive::Message &message)
    {
        m_done = 0;
        m_sdk->sendGroupMessage(message, &YLivePeer::onSuccess, &YLivePeer::onError, this);
        return waitDone();
    }

    bool waitDone()
    {
        QElapsedTimer clock;
        clock.start();
        while (m_done == 0 && clock.elapsed() < 10000)
            QTest::qWait(5);
        return m_done == 1;
    }

    static void onSuccess(void *data) { static_cast<YLivePeer *>(data)->m_done = 1; }
    static void onError(int, const char *, void *data) { static_cast<YLivePeer *>(data)->m_done = 2; }
    static void onMessage(const ilive::Message &message, void *data)
    {
        auto *self = static_cast<YLivePeer *>(data);
        QMutexLocker lock(&self->m_mutex);
        for (const ilive::MessageElem *elem : message.elems) {
            const ilive::String &bytes = elem->type == ilive::TEXT
                ? static_cast<const ilive::MessageTextElem *>(elem)->content
                : static_cast<const ilive::MessageCustomElem *>(elem)->data;
            self->m_received << QString::fromUtf8(bytes.c_str(), int(bytes.size()));
        }
    }

    YTestSession m_session;
    std::unique_ptr<YLiveSdk> m_sdk;
    std::atomic<int> m_done{0};
    mutable QMutex m_mutex;
    QStringList m_received;
};
