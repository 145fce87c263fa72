// The simulator-wide test controls: faults, sessions, the broadcast channel and
// the static tables. Units add their own calls beside these.

#include "YSimCore.h"

#include "YSimBroadcastHub.h"
#include "YSimControl.h"
#include "YSimDemoData.h"
#include "YSimFaults.h"
#include "YSimHttp.h"
#include "YSimPictures.h"
#include "YSimResources.h"

#include <QJsonDocument>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/json_util.h>

namespace {

// Upper bound for the count argument of the fault calls; the lower bound there is -1.
constexpr qint64 kMaxCount = 1000000;

} // namespace

// Each call below parses its own JSON arguments and answers either YSimControl::ok, sometimes with
// a small result object, or a 400 error whose text names what was wrong. Nothing is changed until
// every argument has passed.
void YSimCore::registerControls()
{
    YSimControl &c = *m_control;
    // Builds one control handler per fault kind. defaultCount seeds count before parsing, so it
    // stands whenever intArg does not overwrite it.
    auto fault = [this](YSimFaults::Kind kind, qint64 defaultCount) {
        return [this, kind, defaultCount](const QJsonObject &args) {
            QString target;
            QString error;
            qint64 ms = 0;
            qint64 status = 0;
            qint64 count = defaultCount;
            // Arguments are checked in this order and the first failure's message is answered: ms
            // in 0..YSimFaults::kMaxDelayMs, status in 0..999 and count in -1..kMaxCount,
            // whichever kind is being added.
            if (!YSimControl::stringArg(args, QStringLiteral("target"), &target, &error)
                || !YSimControl::intArg(args, QStringLiteral("ms"), &ms, &error, 0, YSimFaults::kMaxDelayMs)
                || !YSimControl::intArg(args, QStringLiteral("status"), &status, &error, 0, 999)
                || !YSimControl::intArg(args, QStringLiteral("count"), &count, &error, -1, kMaxCount))
                return YSimControl::error(400, error);
            if (target.isEmpty())
                return YSimControl::error(400, QStringLiteral("target missing"));
            // Only the fail call uses status, and there only 404 and 500 pass. For delay and abort
            // it is range-checked and then dropped.
            if (kind == YSimFaults::Status && status != 404 && status != 500)
                return YSimControl::error(400, QStringLiteral("target and status 404 or 500 needed"));
            // The single number stored with the fault: the delay in ms for Delay, the HTTP status
            // for Status and 0 for Abort. For example, delay with ms 1500 stores 1500.
            const int value = kind == YSimFaults::Delay ? int(ms) : kind == YSimFaults::Status ? int(status) : 0;
            // YSimFaults::add refuses once its limit is reached; only the clear call below empties
            // it again.
            if (!m_faults->add(target, kind, value, int(count)))
                return YSimControl::error(400, QStringLiteral("too many controls in force; clear them first"));
            return YSimControl::ok();
        };
    };
    // delay and fail default to a count of -1, abort to a count of 1.
    c.addCall(QStringLiteral("delay"), fault(YSimFaults::Delay, -1));
    c.addCall(QStringLiteral("abort"), fault(YSimFaults::Abort, 1));
    c.addCall(QStringLiteral("fail"), fault(YSimFaults::Status, -1));
    // Empties both the faults and the pictures stored by serve-picture, which is why both "clear
    // them first" errors point here.
    c.addCall(QStringLiteral("clear"), [this](const QJsonObject &) {
        m_faults->clear();
        m_resources->clearServedPictures();
        return YSimControl::ok();
    });

    // Pictures that are not what they claim, for a path prefix of the resource host.
    c.addCall(QStringLiteral("serve-picture"), [this](const QJsonObject &args) {
        QString path;
        QString kind;
        QString base64;
        QString error;
        // The default and the range 1..50000 are checked for every kind, but only the bomb kind
        // uses side.
        qint64 side = 20000;
        if (!YSimControl::stringArg(args, QStringLiteral("path"), &path, &error)
            || !YSimControl::stringArg(args, QStringLiteral("kind"), &kind, &error)
            || !YSimControl::stringArg(args, QStringLiteral("base64"), &base64, &error)
            || !YSimControl::intArg(args, QStringLiteral("side"), &side, &error, 1, 50000))
            return YSimControl::error(400, error);
        // The path is a prefix on the resource host and must begin with a slash. The
        // 1000-character limit counts UTF-16 units, before the path is converted to UTF-8 for
        // servePicture.
        if (!path.startsWith(QLatin1Char('/')) || path.size() > 1000)
            return YSimControl::error(400, QStringLiteral("path must start with / and be at most 1000 characters"));
        QByteArray body;
        if (kind == QLatin1String("bomb")) {
            body = YSimPictures::bomb(int(side));
        } else if (kind == QLatin1String("html")) {
            // An HTML error page delivered where a picture is expected.
            body = "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
                   "<body><h1>502 Bad Gateway</h1></body></html>\n";
        } else if (kind == QLatin1String("good") || kind == QLatin1String("truncated")) {
            // A real 138 by 138 gift picture. The truncated kind keeps the first half, rounded
            // down, so 5001 bytes become 2500.
            body = YSimPictures::draw(YSimPictures::Kind::Gift, path, 138, 138);
            if (kind == QLatin1String("truncated"))
                body.truncate(body.size() / 2);
        } else if (kind == QLatin1String("bytes")) {
            // With AbortOnBase64DecodingErrors an invalid input decodes to an empty array, so a
            // non-empty base64 that yields nothing is rejected, while an empty base64 gives an
            // empty body and is accepted. The limit is 8 * 1024 * 1024 = 8388608 decoded bytes.
            body = QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (body.isEmpty() != base64.isEmpty() || body.size() > 8 * 1024 * 1024)
                return YSimControl::error(400, QStringLiteral("base64 must be valid and at most 8 MB decoded"));
        } else {
            return YSimControl::error(400, QStringLiteral("kind must be bomb, html, truncated, good or bytes"));
        }
        // servePicture refuses once its own limit is reached; the clear call empties it.
        if (!m_resources->servePicture(path.toUtf8(), body))
            return YSimControl::error(400, QStringLiteral("too many pictures served; clear them first"));
        // Answers the size of the body actually stored, for example half the drawn picture for
        // truncated.
        return YSimControl::ok({{"size", body.size()}});
    });

    // Calls on "a user, or everybody when empty": a user id of another type must
    // not read as empty and reach everybody.
    auto perUser = [](std::function<int(const QString &userId, const QJsonObject &args)> run) {
        // userId reaches run unchanged, including the empty string, and run's return value is
        // answered as count.
        return [run](const QJsonObject &args) {
            QString userId;
            QString error;
            if (!YSimControl::stringArg(args, QStringLiteral("userId"), &userId, &error))
                return YSimControl::error(400, error);
            return YSimControl::ok({{"count", run(userId, args)}});
        };
    };
    c.addCall(QStringLiteral("expire-session"), perUser([this](const QString &userId, const QJsonObject &) {
                  return m_store.accounts().expireSessions(userId);
              }));
    c.addCall(QStringLiteral("drop-broadcast"), perUser([this](const QString &userId, const QJsonObject &) {
                  return m_hub->dropConnections(userId);
              }));
    c.addCall(QStringLiteral("malformed-frame"), perUser([this](const QString &userId, const QJsonObject &args) {
                  // Only the exact string "length" picks the length fault; any other kind, or
                  // none, sends the payload fault.
                  const bool length = args.value("kind").toString() == QLatin1String("length");
                  return m_hub->sendMalformedFrame(userId, length ? YSimServer::Malformed::Length
                                                                  : YSimServer::Malformed::Payload);
              }));
    c.addCall(QStringLiteral("unknown-frame"), perUser([this](const QString &userId, const QJsonObject &) {
                  return m_hub->sendUnknownIdFrame(userId);
              }));

    // Sets the version of one static table, found by its position in YSimDemo::tableNames(). A
    // name not in the list gives -1 and is rejected before the store is asked, and the store may
    // still refuse the index.
    c.addCall(QStringLiteral("table-version"), [this](const QJsonObject &args) {
        QString table;
        QString error;
        qint64 version = 0;
        if (!YSimControl::stringArg(args, QStringLiteral("table"), &table, &error)
            || !YSimControl::intArg(args, QStringLiteral("version"), &version, &error, 0, INT_MAX))
            return YSimControl::error(400, error);
        const int index = YSimDemo::tableNames().indexOf(table);
        if (index < 0 || !m_store.economy().setTableVersion(index, int(version)))
            return YSimControl::error(400, QStringLiteral("unknown table"));
        return YSimControl::ok();
    });

    c.addCall(QStringLiteral("broadcast"), [this](const QJsonObject &args) {
        QString name;
        QString userId;
        QString roomId;
        QString error;
        if (!YSimControl::stringArg(args, QStringLiteral("name"), &name, &error)
            || !YSimControl::stringArg(args, QStringLiteral("userId"), &userId, &error)
            || !YSimControl::stringArg(args, QStringLiteral("roomId"), &roomId, &error))
            return YSimControl::error(400, error);
        // The name must be a full message name known to the generated descriptor pool and must
        // also have a nonzero id in m_ids; failing either lookup gives the same error.
        const google::protobuf::Descriptor *descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name.toStdString());
        if (!descriptor || m_ids.id(name) == 0)
            return YSimControl::error(400, QStringLiteral("unknown message name"));
        std::unique_ptr<google::protobuf::Message> message(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
        // A missing or non-object message argument becomes an empty object, which serialises as {}
        // and parses to a message with every field at its default. A field the type lacks makes
        // JsonStringToMessage fail under its default options.
        const QByteArray json = QJsonDocument(args.value("message").toObject()).toJson(QJsonDocument::Compact);
        if (!google::protobuf::util::JsonStringToMessage(json.toStdString(), message.get()).ok())
            return YSimControl::error(400, QStringLiteral("message does not fit its type"));
        // A non-empty roomId wins and the message goes to the room; otherwise it goes to userId,
        // whatever that holds. The reply's count is the hub's send result.
        const YSimTarget to = roomId.isEmpty() ? YSimTarget::user(userId) : YSimTarget::room(roomId);
        return YSimControl::ok({{"count", m_hub->send(to, *message)}});
    });

    // Reports the five listening ports taken from ports().
    c.addCall(QStringLiteral("ports"), [this](const QJsonObject &) {
        const YSimPorts p = ports();
        return YSimControl::ok({{"business", p.business}, {"resource", p.resource},
                                {"broadcast", p.broadcast}, {"control", p.control}, {"live", p.live}});
    });
}
