/*
 * Implements the test client's own wire format, so the tests do not share the simulator's codec.
 * An HTTP request carries a two-byte packet counter and a two-byte protocol id before the
 * serialized message. An answer is read back as packet number, id and state before the payload,
 * and broadcast TCP frames put a two-byte length in front of that. All these numbers are
 * big-endian, and ids come from the name table that SimIds reads once from the key file. Every
 * network call blocks, either through a local event loop or through the socket's wait functions.
 */
#include "SimTestClient.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

#include "UserCmd.pb.h"
#include "UserResp.pb.h"

namespace {

// Reads a big-endian 16-bit number at offset at: bytes 0x01 0x02 give 258. Callers check that at+1
// lies inside b.
quint16 be16(const QByteArray &b, int at)
{
    return quint16((quint8(b.at(at)) << 8) | quint8(b.at(at + 1)));
}

// Writes v high byte first: 258 becomes 0x01 0x02.
QByteArray u16(quint16 v)
{
    QByteArray out(2, '\0');
    out[0] = char(v >> 8);
    out[1] = char(v & 0xFF);
    return out;
}

// Blocks until the reply finishes or 10 seconds pass, whichever comes first; a reply that has
// already finished skips the loop, because its finished signal would not fire again.
SimAnswer finish(QNetworkReply *reply)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    SimAnswer a;
    a.elapsedMs = clock.elapsed();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status attribute, as after a refused connection or the timeout, the status is 0.
    a.httpStatus = status.isValid() ? status.toInt() : 0;
    a.body = reply->readAll();
    // Only a 200 answer with all six header bytes is split; any other answer leaves state 0 and
    // keeps the raw bytes in body.
    if (a.httpStatus == 200 && a.body.size() >= 6) {
        a.packetNumber = be16(a.body, 0);
        a.protoId = be16(a.body, 2);
        a.state = be16(a.body, 4);
        a.payload = a.body.mid(6);
    }
    // deleteLater frees the reply on a later event-loop run, after its data has been copied out.
    reply->deleteLater();
    return a;
}

} // namespace

const SimIds &SimIds::instance()
{
    // Loaded once, on first use, for the whole process.
    static const SimIds ids;
    return ids;
}

SimIds::SimIds()
{
    QFile file(QStringLiteral(YANTO_SIM_PROTOKEY_FILE));
    // If the file fails to open or parse, the table stays empty and every id() is 0.
    file.open(QIODevice::ReadOnly);
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // Only numeric values become ids; other entries in the key file are skipped.
        if (it.value().isDouble())
            m_ids.insert(it.key(), quint16(it.value().toInt()));
    }
}

QString md5Upper(const QString &password)
{
    // Upper-case hex MD5 digest of the UTF-8 password, which is the form the login request sends.
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

SimHttpClient::SimHttpClient(quint16 businessPort) : m_port(businessPort) {}

QByteArray SimHttpClient::body(const QString &name, const google::protobuf::Message &message)
{
    // m_counter goes up by one per message and wraps at 65536 as a quint16.
    return u16(m_counter++) + u16(SimIds::instance().id(name))
           + QByteArray::fromStdString(message.SerializeAsString());
}

SimAnswer SimHttpClient::post(const QString &name, const google::protobuf::Message &message)
{
    return postRaw(body(name, message));
}

SimAnswer SimHttpClient::postRaw(const QByteArray &body, const QByteArray &path, const QByteArray &method)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    return finish(m_network.sendCustomRequest(request, method, body));
}

QString SimHttpClient::signIn(const QString &account, const QString &password, QString *ticket,
                              SimAnswer *logonAnswer)
{
    UserCmd::login login;
    // Keys and values alternate in the list and are copied pairwise into the login's parallel key
    // and value fields.
    const QStringList pairs = {"user_from", "mobile", "phoneNumber", account, "password", md5Upper(password),
                               "version", "1.0.0.1", "appId", "0"};
    for (int i = 0; i < pairs.size(); i += 2) {
        login.add_paramkey(pairs[i].toStdString());
        login.add_paramvalue(pairs[i + 1].toStdString());
    }
    const SimAnswer a = post("UserCmd.login", login);
    UserResp::loginResp resp;
    // The logon needs the user id and ticket from the login answer, so a failed login returns at
    // once without trying the logon.
    if (a.state != 1 || !a.as(&resp))
        return {};
    UserCmd::logon logon;
    logon.set_userid(resp.userid());
    logon.set_ticktoken(resp.ticktoken());
    const SimAnswer b = post("UserCmd.logon", logon);
    // The logon answer is handed out before its state is checked, so a caller sees it even when
    // the logon fails.
    if (logonAnswer)
        *logonAnswer = b;
    if (b.state != 1)
        return {};
    if (ticket)
        *ticket = QString::fromStdString(resp.ticktoken());
    return QString::fromStdString(resp.userid());
}

SimAnswer simGet(QNetworkAccessManager &network, const QUrl &url)
{
    return finish(network.get(QNetworkRequest(url)));
}

SimAnswer simPostJson(QNetworkAccessManager &network, const QUrl &url, const QByteArray &json)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return finish(network.post(request, json));
}

bool SimTcpClient::connectTo(quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(3000);
}

QByteArray SimTcpClient::frame(quint16 packetNumber, quint16 protoId, const QByteArray &payload)
{
    // The length counts packet number, id and payload but not itself: a 10-byte payload gives 14.
    return u16(quint16(payload.size() + 4)) + u16(packetNumber) + u16(protoId) + payload;
}

void SimTcpClient::sendFrame(const QString &name, const google::protobuf::Message &message)
{
    writeRaw(frame(m_counter++, SimIds::instance().id(name), QByteArray::fromStdString(message.SerializeAsString())));
}

void SimTcpClient::writeRaw(const QByteArray &bytes)
{
    socket.write(bytes);
    socket.waitForBytesWritten(1000);
}

// Incoming frames carry a state after the id, so their length covers 6 header bytes plus payload;
// length 10 means 12 bytes in all, with a 4-byte payload starting at offset 8.
bool SimTcpClient::nextFrame(SimFrame *out, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (m_buffer.size() >= 2) {
            const int length = be16(m_buffer, 0);
            if (m_buffer.size() >= length + 2 && length >= 6) {
                out->packetNumber = be16(m_buffer, 2);
                out->protoId = be16(m_buffer, 4);
                out->state = be16(m_buffer, 6);
                out->payload = m_buffer.mid(8, length - 6);
                m_buffer.remove(0, length + 2);
                return true;
            }
            if (length < 6 && m_buffer.size() >= length + 2) {
                // Too short to be a frame: hand it on as raw bytes with no id.
                out->packetNumber = out->protoId = out->state = 0;
                out->payload = m_buffer.left(length + 2);
                m_buffer.remove(0, length + 2);
                return true;
            }
        }
        // An event loop run meanwhile (an HTTP request) may have buffered bytes already.
        if (socket.bytesAvailable() > 0) {
            m_buffer.append(socket.readAll());
            continue;
        }
        // The timeout counts from entry, so bytes that arrive piece by piece share one budget.
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return false;
        m_buffer.append(socket.readAll());
    }
}

bool SimTcpClient::waitClosed(int timeoutMs)
{
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Data that is still arriving is buffered for later nextFrame calls; the socket state is
        // checked only after a quiet 50 ms slice.
        if (!socket.waitForReadyRead(50)) {
            if (socket.state() == QAbstractSocket::UnconnectedState)
                return true;
        } else {
            m_buffer.append(socket.readAll());
        }
    }
    return socket.state() == QAbstractSocket::UnconnectedState;
}

bool SimTcpClient::logon(const QString &userId, const QString &ticket)
{
    UserCmd::logonTcp msg;
    msg.set_userid(userId.toStdString());
    msg.set_ticktoken(ticket.toStdString());
    sendFrame("UserCmd.logonTcp", msg);
    SimFrame f;
    // The first frame after the logon must be the logon answer with state 1; any other frame
    // arriving first makes the logon fail.
    return nextFrame(&f) && f.protoId == SimIds::instance().id("UserResp.logonTcpResp") && f.state == 1;
}
