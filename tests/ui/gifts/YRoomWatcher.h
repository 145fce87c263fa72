#pragma once

// Another member of a room as far as the broadcast channel goes: a business session
// (its own, or that of a member signed in elsewhere) and its own TCP connection, so
// the broadcasts a window's send produces can be read as any other member reads them.

#include "support/YTestSession.h"

#include "RoomCmd.pb.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

class YRoomWatcher final
{
public:
    struct Frame
    {
        int protoId = 0;
        QByteArray payload;
    };

    explicit YRoomWatcher(quint16 businessPort)
        : m_own(std::make_unique<YTestSession>(businessPort))
        , m_session(m_own.get())
    {
    }
    // Listens for a member that signed in elsewhere (one session per member).
    explicit YRoomWatcher(YTestSession &signedIn)
        : m_session(&signedIn)
    {
    }
    Q_DISABLE_COPY_MOVE(YRoomWatcher)

    bool signIn(const QString &account, const QString &password, quint16 broadcastPort)
    {
        return m_session->signIn(account, password) && listen(broadcastPort);
    }

    // The broadcast channel's own logon with the session's ticket.
    bool listen(quint16 broadcastPort)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, broadcastPort);
        if (!m_socket.waitForConnected(3000))
            return false;
        UserCmd::logonTcp tcpLogon;
        tcpLogon.set_userid(m_session->userId().toStdString());
        tcpLogon.set_ticktoken(m_session->ticket());
        write("UserCmd.logonTcp", tcpLogon);
        Frame reply;
        return next(&reply) && reply.protoId == protoIdForName(QStringLiteral("UserResp.logonTcpResp"));
    }

    bool enterRoom(const QString &roomId)
    {
        RoomCmd::enter enter;
        enter.set_roomid(roomId.toStdString());
        const int state = m_session->post("RoomCmd.enter", enter);
        return state == 1 || state == 52;
    }

    // The first frame of the given message within the time; other frames are passed over.
    bool waitFor(const QString &name, Frame *out, int timeoutMs = 5000)
    {
        const int id = protoIdForName(name);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (next(out, int(timeoutMs - clock.elapsed())) && out->protoId == id)
                return true;
        }
        return false;
    }

private:
    bool next(Frame *out, int timeoutMs = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // The test's event loop may already have read what arrived.
            m_buffer.append(m_socket.readAll());
            if (m_buffer.size() >= 2) {
                const int length = (quint8(m_buffer.at(0)) << 8) | quint8(m_buffer.at(1));
                if (length >= 6 && m_buffer.size() >= length + 2) {
                    out->protoId = (quint8(m_buffer.at(4)) << 8) | quint8(m_buffer.at(5));
                    out->payload = m_buffer.mid(8, length - 6);
                    m_buffer.remove(0, length + 2);
                    return true;
                }
            }
            if (clock.elapsed() >= timeoutMs)
                return false;
            // The simulator runs on its own thread: a blocking wait is fine here.
            m_socket.waitForReadyRead(50);
        }
    }

    void write(const char *name, const google::protobuf::Message &message)
    {
        const QByteArray payload = QByteArray::fromStdString(message.SerializeAsString());
        QByteArray frame;
        for (int v : {payload.size() + 4, int(++m_packet), protoIdForName(QLatin1String(name))}) {
            frame.append(char(v >> 8 & 0xff));
            frame.append(char(v & 0xff));
        }
        m_socket.write(frame + payload);
        m_socket.waitForBytesWritten(1000);
    }

    std::unique_ptr<YTestSession> m_own;
    YTestSession *m_session = nullptr;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    quint16 m_packet = 0;
};
