#include "YSimCore.h"

#include "YSimDemoData.h"
#include "YSimPictures.h"
#include "YSimStatus.h"
#include "YLiveRelay.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <google/protobuf/message.h>
#include <google/protobuf/util/json_util.h>

#include "UserCmd.pb.h"
#include "UserResp.pb.h"

static void initSimResources()
{
    Q_INIT_RESOURCE(yanto_sim);
}

namespace {

const QRegularExpression &plainIdPattern()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return re;
}

QByteArray jsonReply(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

YSimHttpReply jsonAnswer(int status, const QJsonObject &object)
{
    YSimHttpReply reply;
    reply.status = status;
    reply.contentType = "application/json; charset=utf-8";
    reply.body = jsonReply(object);
    return reply;
}

YSimHttpReply controlError(int status, const QString &text)
{
    return jsonAnswer(status, {{"ok", false}, {"error", text}});
}

} // namespace

YSimCore::YSimCore(QObject *parent) : QObject(parent)
{
    initSimResources();
    m_handlers = {
        {"UserCmd.login", &YSimCore::userLogin},
        {"UserCmd.logon", &YSimCore::userLogon},
        {"UserCmd.offline", &YSimCore::userOffline},
        {"HeartBeatCmd.heartBeat", &YSimCore::heartBeat},
        {"MyCmd.getUserDetail", &YSimCore::getUserDetail},
        {"MyCmd.getUserOptList", &YSimCore::getUserOptList},
        {"MyCmd.getUnionUserOptList", &YSimCore::getUnionUserOptList},
        {"RoomCmd.enter", &YSimCore::roomEnter},
        {"RoomCmd.leave", &YSimCore::roomLeave},
    };
}

YSimCore::~YSimCore()
{
    stop();
}

void YSimCore::loadStatusTable()
{
    QFile file(QStringLiteral(":/sim/ResultStatus.json"));
    if (file.open(QIODevice::ReadOnly))
        m_statusTable = QJsonDocument::fromJson(file.readAll()).object();
}

bool YSimCore::start(const YSimConfig &config, QString *error)
{
    m_config = config;
    loadStatusTable();

    QString protoKey = config.protoKeyPath;
    if (protoKey.isEmpty())
        protoKey = QCoreApplication::applicationDirPath() + QStringLiteral("/Config/Protokey.json");
    if (!m_ids.load(protoKey, error))
        return false;

    QString dbPath;
    if (!config.dataDir.isEmpty()) {
        if (!QDir().mkpath(config.dataDir)) {
            *error = QStringLiteral("cannot create %1").arg(config.dataDir);
            return false;
        }
        dbPath = QDir(config.dataDir).filePath(QStringLiteral("yanto-sim.sqlite"));
        if (config.reset) {
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(dbPath + suffix);
        }
    }
    if (!m_store.open(dbPath, error))
        return false;

    const QHostAddress address(config.listenAddress);
    if (address.isNull()) {
        *error = QStringLiteral("not an address: %1").arg(config.listenAddress);
        return false;
    }
    m_advertisedHost = config.advertisedHost;
    if (m_advertisedHost.isEmpty()) {
        const bool any = address == QHostAddress::Any || address == QHostAddress::AnyIPv4
                         || address == QHostAddress::AnyIPv6;
        m_advertisedHost = any ? QStringLiteral("127.0.0.1") : config.listenAddress;
    }

    auto failed = [&](const QString &what, const QString &why) {
        *error = QStringLiteral("%1: %2").arg(what, why);
        stop();
        return false;
    };
    m_business = new YSimHttpServer("business", config.maxBodyBytes,
                                    [this](const YSimHttpRequest &r) { return handleBusiness(r); }, this);
    m_business->setLogging(config.logRequests);
    if (!m_business->listen(address, config.businessPort))
        return failed(QStringLiteral("business port %1").arg(config.businessPort), m_business->errorString());
    m_resource = new YSimHttpServer("resource", 64 * 1024,
                                    [this](const YSimHttpRequest &r) { return handleResource(r); }, this);
    m_resource->setLogging(config.logRequests);
    if (!m_resource->listen(address, config.resourcePort))
        return failed(QStringLiteral("resource port %1").arg(config.resourcePort), m_resource->errorString());
    m_broadcast = new QTcpServer(this);
    connect(m_broadcast, &QTcpServer::newConnection, this, &YSimCore::sltNewTcpConnection);
    if (!m_broadcast->listen(address, config.broadcastPort))
        return failed(QStringLiteral("broadcast port %1").arg(config.broadcastPort), m_broadcast->errorString());
    YLiveRelayHooks liveHooks;
    liveHooks.verifySignature = [this](const QString &userId, const QString &sig) {
        return verifyLiveSignature(userId, sig);
    };
    liveHooks.hasEnteredRoom = [this](const QString &userId, const QString &roomId) {
        return m_store.roomMembers(roomId).contains(userId);
    };
    if (config.logRequests)
        liveHooks.log = ySimLog;
    m_live = new YLiveRelay(liveHooks, this);
    YLiveRelayConfig liveConfig;
    liveConfig.address = address;
    liveConfig.port = config.livePort;
    QString liveError;
    if (!m_live->start(liveConfig, &liveError))
        return failed(QStringLiteral("live port %1").arg(config.livePort), liveError);
    if (config.controlEnabled) {
        m_control = new YSimHttpServer("control", 1024 * 1024,
                                       [this](const YSimHttpRequest &r) { return handleControl(r); }, this);
        m_control->setLoopbackOnly(true);
        m_control->setLogging(config.logRequests);
        if (!m_control->listen(QHostAddress::LocalHost, config.controlPort))
            return failed(QStringLiteral("control port %1").arg(config.controlPort), m_control->errorString());
    }
    return true;
}

void YSimCore::stop()
{
    for (TcpClient *client : m_tcpClients) {
        client->socket->disconnect(this);
        client->socket->abort();
        client->socket->deleteLater();
        delete client;
    }
    m_tcpClients.clear();
    delete m_live;
    m_live = nullptr;
    delete m_broadcast;
    m_broadcast = nullptr;
    delete m_business;
    m_business = nullptr;
    delete m_resource;
    m_resource = nullptr;
    delete m_control;
    m_control = nullptr;
    m_store.close();
}

YSimPorts YSimCore::ports() const
{
    YSimPorts p;
    p.business = m_business ? m_business->port() : 0;
    p.resource = m_resource ? m_resource->port() : 0;
    p.broadcast = m_broadcast ? m_broadcast->serverPort() : 0;
    p.control = m_control ? m_control->port() : 0;
    p.live = m_live ? m_live->port() : 0;
    return p;
}

QString YSimCore::resourceBase() const
{
    const QString host = m_advertisedHost.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_advertisedHost + QLatin1Char(']')
                                                                      : m_advertisedHost;
    return QStringLiteral("http://%1:%2").arg(host).arg(m_resource ? m_resource->port() : 0);
}

// ---------------------------------------------------------------- faults

void YSimCore::addFault(const QString &target, int kind, int value, int count)
{
    if (kind == FaultDelay && value <= 0) {
        // A zero delay lifts the delays of that target.
        for (int i = m_faults.size() - 1; i >= 0; --i) {
            if (m_faults[i].kind == FaultDelay && m_faults[i].target == target)
                m_faults.removeAt(i);
        }
        return;
    }
    m_faults.append(Fault{target, kind, value, count == 0 ? -1 : count});
}

bool YSimCore::applyFaults(const QString &name, const QByteArray &path, YSimHttpReply *reply)
{
    auto matches = [&](const Fault &f) {
        if (f.target == QLatin1String("*"))
            return true;
        if (f.target.startsWith(QLatin1Char('/')))
            return path.startsWith(f.target.toUtf8());
        return !name.isEmpty() && f.target == name;
    };
    bool answered = false;
    for (int i = 0; i < m_faults.size(); ++i) {
        Fault &f = m_faults[i];
        if (!matches(f))
            continue;
        if (f.kind == FaultDelay) {
            reply->delayMs += f.value;
        } else if (!answered) {
            answered = true;
            if (f.kind == FaultAbort) {
                reply->abort = true;
            } else {
                *reply = YSimHttpReply::plain(f.value, "simulated failure");
            }
        } else {
            continue;
        }
        if (f.remaining > 0 && --f.remaining == 0)
            m_faults.removeAt(i--);
    }
    if (answered)
        reply->logNote = (name.isEmpty() ? QByteArray() : name.toUtf8() + ' ') + "(test control)";
    return answered;
}

namespace {

QByteArray fingerprint(const YSimHttpRequest &request)
{
    return QCryptographicHash::hash(request.peer.toString().toUtf8() + '\n' + request.method + ' ' + request.target
                                        + '\n' + request.header("cookie") + '\n' + request.body,
                                    QCryptographicHash::Sha1);
}

constexpr qint64 kResendWindowMs = 2000;

} // namespace

// Qt and other HTTP clients send a request again, once or twice, when its
// connection drops before any answer. An aborted request must fail for the
// client, so its resends are dropped as well.
bool YSimCore::abortedBefore(const YSimHttpRequest &request, YSimHttpReply *reply)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = m_abortedRequests.begin(); it != m_abortedRequests.end();) {
        if (now - it.value() > kResendWindowMs)
            it = m_abortedRequests.erase(it);
        else
            ++it;
    }
    const QByteArray key = fingerprint(request);
    if (!m_abortedRequests.contains(key))
        return false;
    m_abortedRequests.insert(key, now);
    reply->abort = true;
    reply->logNote = "(resend of an aborted request)";
    return true;
}

void YSimCore::rememberAbort(const YSimHttpRequest &request, const YSimHttpReply &reply)
{
    if (reply.abort)
        m_abortedRequests.insert(fingerprint(request), QDateTime::currentMSecsSinceEpoch());
}

// ---------------------------------------------------------------- resource server

QByteArray YSimCore::tableJson(const QString &name)
{
    QJsonObject doc;
    auto fill = [&doc](const YSimStore::Rows &rows) {
        QJsonArray values;
        for (const QVariantList &row : rows.values)
            values.append(QJsonArray::fromVariantList(row));
        doc.insert("keys", QJsonArray::fromStringList(rows.keys));
        doc.insert("values", values);
    };
    if (name == QLatin1String("CS_GiftList")) {
        fill(m_store.giftRows());
    } else if (name == QLatin1String("StampName")) {
        fill(m_store.stampRows());
    } else if (name == QLatin1String("CS_CuteNumberManager")) {
        fill(m_store.cuteNumberRows());
    } else if (name == QLatin1String("CS_CuteNumber")) {
        YSimStore::Rows rows;
        rows.keys = QStringList{"alterdatetime", "icon", "id", "type"};
        for (const auto &icon : m_store.cuteIcons())
            rows.values.append(QVariantList{"2019-01-01 00:00:00",
                                            resourceBase() + QStringLiteral("/app/logo/cute/%1").arg(icon.first),
                                            icon.first, icon.second});
        fill(rows);
    } else if (name == QLatin1String("ResultStatus")) {
        doc.insert("keys", QJsonArray{"status", "name", "zh_cn", "tw_cn", "en"});
        doc.insert("values", m_statusTable.value("values").toArray());
    } else {
        doc.insert("keys", QJsonArray());
        doc.insert("values", QJsonArray());
    }
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

YSimHttpReply YSimCore::handleResource(const YSimHttpRequest &request)
{
    YSimHttpReply reply;
    if (abortedBefore(request, &reply))
        return reply;
    if (applyFaults(QString(), request.path, &reply)) {
        rememberAbort(request, reply);
        return reply;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        YSimHttpReply r = YSimHttpReply::plain(405, "GET only");
        r.delayMs = reply.delayMs;
        return r;
    }
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path));
    const QStringList parts = path.split(QLatin1Char('/'));
    // parts[0] is empty: the path starts with '/'.
    YSimHttpReply answer = YSimHttpReply::plain(404, "not found");
    if (parts.size() == 4 && parts[1] == QLatin1String("app") && parts[2] == QLatin1String("data")) {
        const QString table = parts[3];
        if (YSimDemo::tableNames().contains(table) && plainIdPattern().match(table).hasMatch()) {
            answer.status = 200;
            answer.contentType = "application/json; charset=utf-8";
            answer.body = tableJson(table);
        }
    } else if (parts.size() == 5 && parts[1] == QLatin1String("app") && parts[2] == QLatin1String("logo")
               && plainIdPattern().match(parts[4]).hasMatch()) {
        const QString kind = parts[3];
        const QString id = parts[4];
        int w = 256;
        int h = 256;
        std::optional<YSimPictures::Kind> picture;
        if (kind == QLatin1String("gift") && m_store.giftExists(id)) {
            picture = YSimPictures::Kind::Gift;
            w = h = 138;
        } else if (kind == QLatin1String("user")) {
            const auto user = m_store.user(id);
            if (user && user->logoTime > 0)
                picture = YSimPictures::Kind::Avatar;
        } else if (kind == QLatin1String("third")) {
            const auto user = m_store.user(id);
            if (user && user->logoTime == -1)
                picture = YSimPictures::Kind::ThirdPartyAvatar;
        } else if (kind == QLatin1String("liveroom") && m_store.room(id)) {
            picture = YSimPictures::Kind::RoomLogo;
        } else if (kind == QLatin1String("cute") && m_store.cuteIconExists(id.toInt())) {
            picture = YSimPictures::Kind::CuteIcon;
            w = 40;
            h = 20;
        }
        if (picture) {
            // "imageView2/0/w/<w>/h/<h>&<version>" asks for a size.
            static const QRegularExpression size(QStringLiteral("(?:^|/)w/(\\d{1,5})/h/(\\d{1,5})(?:$|[&/])"));
            const QRegularExpressionMatch m = size.match(QString::fromLatin1(request.query));
            if (m.hasMatch()) {
                w = m.captured(1).toInt();
                h = m.captured(2).toInt();
            }
            if (w < 1 || h < 1 || w > 2048 || h > 2048) {
                answer = YSimHttpReply::plain(400, "bad picture size");
            } else {
                answer.status = 200;
                answer.contentType = "image/png";
                answer.body = YSimPictures::draw(*picture, kind + QLatin1Char('/') + id, w, h);
            }
        }
    }
    answer.delayMs = reply.delayMs;
    return answer;
}

// ---------------------------------------------------------------- broadcast channel

void YSimCore::sltNewTcpConnection()
{
    while (QTcpSocket *socket = m_broadcast->nextPendingConnection()) {
        auto *client = new TcpClient;
        client->socket = socket;
        m_tcpClients.insert(socket, client);
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { readTcp(client); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (TcpClient *c = m_tcpClients.take(socket))
                delete c;
            socket->deleteLater();
        });
    }
}

void YSimCore::closeTcp(TcpClient *client)
{
    QTcpSocket *socket = client->socket;
    m_tcpClients.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    delete client;
}

void YSimCore::writeFrame(TcpClient *client, quint16 protoId, quint16 state, const QByteArray &payload)
{
    const QByteArray frame = YSimWire::serverFrame(quint16(client->counter++), protoId, state, payload);
    if (!frame.isEmpty())
        client->socket->write(frame);
}

void YSimCore::readTcp(TcpClient *client)
{
    client->reader.append(client->socket->readAll());
    for (;;) {
        YSimWire::ClientPacket packet;
        const YSimWire::FrameReader::Result result = client->reader.next(&packet);
        if (result == YSimWire::FrameReader::Result::NeedMore)
            return;
        if (result == YSimWire::FrameReader::Result::Bad) {
            if (m_config.logRequests)
                ySimLog(QStringLiteral("[broadcast] bad frame length, connection closed"));
            closeTcp(client);
            return;
        }
        const QString name = m_ids.name(packet.protoId);
        QString outcome;
        if (name == QLatin1String("UserCmd.logonTcp")) {
            UserCmd::logonTcp logon;
            const QString userId = logon.ParseFromArray(packet.payload.constData(), packet.payload.size())
                ? QString::fromStdString(logon.userid()) : QString();
            const QString ticket = QString::fromStdString(logon.ticktoken());
            if (userId.isEmpty() || !m_store.signinValid(userId, ticket)) {
                if (m_config.logRequests)
                    ySimLog(QStringLiteral("[broadcast] UserCmd.logonTcp refused, connection closed"));
                closeTcp(client);
                return;
            }
            client->userId = userId;
            UserResp::logonTcpResp resp;
            writeFrame(client, m_ids.id(QString::fromStdString(resp.GetDescriptor()->full_name())), YSimState::Ok,
                       QByteArray::fromStdString(resp.SerializeAsString()));
            outcome = QStringLiteral("bound to ") + userId;
        } else if (client->userId.isEmpty()) {
            if (m_config.logRequests)
                ySimLog(QStringLiteral("[broadcast] id %1 before logon, connection closed").arg(packet.protoId));
            closeTcp(client);
            return;
        } else if (name == QLatin1String("UserCmd.heartBeat")) {
            UserResp::heartBeatResp resp;
            writeFrame(client, m_ids.id(QString::fromStdString(resp.GetDescriptor()->full_name())), YSimState::Ok,
                       QByteArray::fromStdString(resp.SerializeAsString()));
            outcome = QStringLiteral("ok");
        } else {
            outcome = QStringLiteral("ignored");
        }
        if (m_config.logRequests)
            ySimLog(QStringLiteral("[broadcast] %1 (id %2) %3")
                        .arg(name.isEmpty() ? QStringLiteral("?") : name).arg(packet.protoId).arg(outcome));
    }
}

QList<YSimCore::TcpClient *> YSimCore::clientsOf(const QString &userId) const
{
    QList<TcpClient *> out;
    for (TcpClient *c : m_tcpClients) {
        if (!c->userId.isEmpty() && (userId.isEmpty() || c->userId == userId))
            out.append(c);
    }
    return out;
}

int YSimCore::broadcastConnections(const QString &userId) const
{
    return clientsOf(userId).size();
}

int YSimCore::sendBroadcast(const YSimTarget &target, const QString &protoName, const QByteArray &payload)
{
    const quint16 id = m_ids.id(protoName);
    if (id == 0 || payload.size() > YSimWire::kMaxServerPayload)
        return 0;
    QStringList users;
    if (target.kind == YSimTarget::Kind::Room)
        users = m_store.roomMembers(target.id);
    else if (!target.id.isEmpty())
        users << target.id;
    int sent = 0;
    for (const QString &userId : users) {
        for (TcpClient *c : clientsOf(userId)) {
            writeFrame(c, id, YSimState::Ok, payload);
            ++sent;
        }
    }
    if (m_config.logRequests)
        ySimLog(QStringLiteral("[broadcast] %1 to %2 %3: %4 connection(s)")
                    .arg(protoName, target.kind == YSimTarget::Kind::Room ? QStringLiteral("room")
                                                                          : QStringLiteral("user"),
                         target.id)
                    .arg(sent));
    return sent;
}

int YSimCore::dropBroadcastConnections(const QString &userId)
{
    int n = 0;
    const auto all = m_tcpClients.values();
    for (TcpClient *c : all) {
        if (userId.isEmpty() || c->userId == userId) {
            // A clean close, as a server going away would do.
            QTcpSocket *socket = c->socket;
            m_tcpClients.remove(socket);
            socket->disconnect(this);
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
            delete c;
            ++n;
        }
    }
    return n;
}

int YSimCore::sendMalformedFrame(const QString &userId, YSimServer::Malformed kind)
{
    int n = 0;
    for (TcpClient *c : clientsOf(userId)) {
        if (kind == YSimServer::Malformed::Length) {
            // Length 2: too short to hold packet number, id and state.
            c->socket->write(QByteArray::fromHex("0002ABCD"));
        } else {
            // A known broadcast id whose payload is not a valid message.
            writeFrame(c, m_ids.id(QStringLiteral("RoomResult.EnterRoomBroadcast")), YSimState::Ok,
                       QByteArray::fromHex("0AFFFFFFFF0F"));
        }
        ++n;
    }
    return n;
}

int YSimCore::sendUnknownIdFrame(const QString &userId)
{
    quint16 unused = 0xFFFF;
    while (unused > 0 && !m_ids.name(unused).isEmpty())
        --unused;
    int n = 0;
    for (TcpClient *c : clientsOf(userId)) {
        writeFrame(c, unused, YSimState::Ok, QByteArray());
        ++n;
    }
    return n;
}

bool YSimCore::setTableVersion(const QString &tableName, int version)
{
    const int index = YSimDemo::tableNames().indexOf(tableName);
    return index >= 0 && m_store.setTableVersion(index, version);
}

// ---------------------------------------------------------------- live-SDK signatures

QString YSimCore::liveSignature(const QString &userId, qint64 expiresSecs)
{
    const QByteArray key = m_store.meta(QStringLiteral("sdkKey")).toLatin1();
    const QByteArray text = userId.toUtf8() + '.' + QByteArray::number(expiresSecs);
    return QString::number(expiresSecs) + QLatin1Char('.')
           + QString::fromLatin1(QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256).toHex());
}

bool YSimCore::verifyLiveSignature(const QString &userId, const QString &signature)
{
    const int dot = signature.indexOf(QLatin1Char('.'));
    if (dot <= 0 || userId.isEmpty())
        return false;
    bool ok = false;
    const qint64 expires = signature.left(dot).toLongLong(&ok);
    if (!ok || expires < QDateTime::currentSecsSinceEpoch())
        return false;
    return liveSignature(userId, expires) == signature;
}

// ---------------------------------------------------------------- control endpoint

YSimHttpReply YSimCore::handleControl(const YSimHttpRequest &request)
{
    if (!request.peer.isLoopback())
        return controlError(403, QStringLiteral("loopback only"));
    if (request.method != "POST")
        return controlError(405, QStringLiteral("POST a JSON object"));
    QJsonObject args;
    if (!request.body.trimmed().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        if (!doc.isObject())
            return controlError(400, QStringLiteral("body is not a JSON object"));
        args = doc.object();
    }
    const QString call = QString::fromUtf8(request.path).section(QLatin1Char('/'), 2);
    if (!request.path.startsWith("/control/"))
        return controlError(404, QStringLiteral("unknown call"));
    const QString target = args.value("target").toString();
    const QString userId = args.value("userId").toString();
    const int count = args.value("count").toInt(-1);

    if (call == QLatin1String("delay")) {
        if (target.isEmpty())
            return controlError(400, QStringLiteral("target missing"));
        addFault(target, FaultDelay, args.value("ms").toInt(), count);
        return jsonAnswer(200, {{"ok", true}});
    }
    if (call == QLatin1String("abort")) {
        if (target.isEmpty())
            return controlError(400, QStringLiteral("target missing"));
        addFault(target, FaultAbort, 0, args.value("count").toInt(1));
        return jsonAnswer(200, {{"ok", true}});
    }
    if (call == QLatin1String("fail")) {
        const int status = args.value("status").toInt();
        if (target.isEmpty() || (status != 404 && status != 500))
            return controlError(400, QStringLiteral("target and status 404 or 500 needed"));
        addFault(target, FaultStatus, status, count);
        return jsonAnswer(200, {{"ok", true}});
    }
    if (call == QLatin1String("clear")) {
        clearFaults();
        return jsonAnswer(200, {{"ok", true}});
    }
    if (call == QLatin1String("expire-session"))
        return jsonAnswer(200, {{"ok", true}, {"count", expireSessions(userId)}});
    if (call == QLatin1String("drop-broadcast"))
        return jsonAnswer(200, {{"ok", true}, {"count", dropBroadcastConnections(userId)}});
    if (call == QLatin1String("malformed-frame")) {
        const bool length = args.value("kind").toString() == QLatin1String("length");
        return jsonAnswer(200, {{"ok", true},
                                {"count", sendMalformedFrame(userId, length ? YSimServer::Malformed::Length
                                                                            : YSimServer::Malformed::Payload)}});
    }
    if (call == QLatin1String("unknown-frame"))
        return jsonAnswer(200, {{"ok", true}, {"count", sendUnknownIdFrame(userId)}});
    if (call == QLatin1String("table-version")) {
        if (!setTableVersion(args.value("table").toString(), args.value("version").toInt()))
            return controlError(400, QStringLiteral("unknown table"));
        return jsonAnswer(200, {{"ok", true}});
    }
    if (call == QLatin1String("broadcast")) {
        const QString name = args.value("name").toString();
        const google::protobuf::Descriptor *descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name.toStdString());
        if (!descriptor || m_ids.id(name) == 0)
            return controlError(400, QStringLiteral("unknown message name"));
        std::unique_ptr<google::protobuf::Message> message(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
        const QByteArray json = QJsonDocument(args.value("message").toObject()).toJson(QJsonDocument::Compact);
        if (!google::protobuf::util::JsonStringToMessage(json.toStdString(), message.get()).ok())
            return controlError(400, QStringLiteral("message does not fit its type"));
        const QString roomId = args.value("roomId").toString();
        const YSimTarget to = roomId.isEmpty() ? YSimTarget::user(userId) : YSimTarget::room(roomId);
        const int sent = sendBroadcast(to, name, QByteArray::fromStdString(message->SerializeAsString()));
        return jsonAnswer(200, {{"ok", true}, {"count", sent}});
    }
    if (call == QLatin1String("room-members"))
        return jsonAnswer(200, {{"ok", true},
                                {"members", QJsonArray::fromStringList(roomMembers(args.value("roomId").toString()))}});
    if (call == QLatin1String("live-publish")) {
        if (!m_live || !m_live->setPublishing(userId, args.value("camera").toBool()))
            return controlError(400, QStringLiteral("user not in an SDK room or may not publish"));
        return jsonAnswer(200, {{"ok", true}});
    }
    if (call == QLatin1String("ports")) {
        const YSimPorts p = ports();
        return jsonAnswer(200, {{"ok", true}, {"business", p.business}, {"resource", p.resource},
                                {"broadcast", p.broadcast}, {"control", p.control}, {"live", p.live}});
    }
    return controlError(404, QStringLiteral("unknown call"));
}
