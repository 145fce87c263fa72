/*
 * Simulates an update server and a crash collector. Control calls publish one package at a time:
 * publish builds it, signs it with a key from a file or the built-in resource, and replaces any
 * earlier publication; update-clear removes it. Resource requests read that publication: appcast
 * describes it and package serves its bytes, each bent by the chosen Fault. Crash reports posted
 * from loopback are kept in memory up to maxReports, and are listed or cleared through control
 * calls.
 */
#include "YSimUpdateService.h"

#include <QDataStream>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this free function. The constructor
// calls it so the built-in signing key can be read.
static void initUpdateResources()
{
    Q_INIT_RESOURCE(yanto_sim_update);
}

namespace {

// The delay a Stall reply carries: 10 × 60 × 1000 = 600000 ms.
constexpr int kStallMs = 10 * 60 * 1000;

const QRegularExpression &versionPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,3}$"));
    return re;
}

const QRegularExpression &reportIdPattern()
{
    // Accepts ids of 1 to 64 letters, digits, underscores, dots or hyphens. A missing id reads as
    // an empty string and fails too.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    return re;
}

YSimHttpReply json(int status, const QJsonObject &object)
{
    YSimHttpReply reply;
    reply.status = status;
    reply.contentType = "application/json; charset=utf-8";
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

YSimHttpReply jsonError(int status, const QString &text)
{
    return json(status, {{"ok", false}, {"error", text}});
}

QString opensslError()
{
    // ERR_get_error takes the earliest error queued on this thread and removes it from the queue.
    const unsigned long code = ERR_get_error();
    char buf[256] = {};
    ERR_error_string_n(code, buf, sizeof(buf));
    return QString::fromLatin1(buf);
}

} // namespace

YSimUpdateService::YSimUpdateService(Options options, std::function<QString()> resourceBase)
    : m_options(std::move(options)), m_resourceBase(std::move(resourceBase))
{
    initUpdateResources();
}

std::optional<YSimUpdateService::Fault> YSimUpdateService::faultByName(const QString &name)
{
    // Both an empty name and "none" mean no fault, so a publish call without a fault field
    // publishes a sound update. Any other unknown name yields nullopt.
    static const QHash<QString, Fault> faults = {
        {QString(), Fault::None},
        {QStringLiteral("none"), Fault::None},
        {QStringLiteral("bad-signature"), Fault::BadSignature},
        {QStringLiteral("no-signature"), Fault::NoSignature},
        {QStringLiteral("wrong-length"), Fault::WrongLength},
        {QStringLiteral("not-xml"), Fault::NotXml},
        {QStringLiteral("stall"), Fault::Stall},
        {QStringLiteral("missing"), Fault::Missing},
    };
    const auto it = faults.constFind(name);
    if (it == faults.constEnd())
        return std::nullopt;
    return *it;
}

QByteArray YSimUpdateService::buildPackage(const QList<QPair<QString, QByteArray>> &files)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::BigEndian);
    // The six-byte magic is written raw, with no QDataStream length prefix. Example: one file "a"
    // holding "hi" gives 6 + 4 + 2 + 1 + 1 + 4 + 8 + 2 = 28 bytes.
    stream.writeRawData("YPKG1\n", 6);
    stream << quint32(files.size());
    for (const auto &file : files) {
        const QByteArray path = file.first.toUtf8();
        stream << quint16(path.size());
        stream.writeRawData(path.constData(), int(path.size()));
        // Every entry gets type 0 and mode 0644 (octal, 420 decimal); only the path and contents
        // come from the caller.
        stream << quint8(0) << quint32(0644) << quint64(file.second.size());
        stream.writeRawData(file.second.constData(), int(file.second.size()));
    }
    return out;
}

QByteArray YSimUpdateService::sign(const QByteArray &privatePem, const QByteArray &data, QString *error)
{
    // Both OpenSSL objects are owned by unique_ptr with their free functions, so every early
    // return below releases them. If no BIO could be made, the PEM read is skipped and the same
    // key error follows.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(privatePem.constData(), int(privatePem.size())),
                                                  &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (!key) {
        if (error)
            *error = QStringLiteral("signing key: %1").arg(opensslError());
        return {};
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The first EVP_DigestSignFinal call, with a null buffer, only reports the largest possible
    // signature size. The second writes the signature and sets size to its real length, which can
    // be shorter, hence the resize. The digest is SHA-256; the signing algorithm is whatever the
    // key's type is.
    size_t size = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1
        || EVP_DigestSignUpdate(ctx.get(), data.constData(), size_t(data.size())) != 1
        || EVP_DigestSignFinal(ctx.get(), nullptr, &size) != 1) {
        if (error)
            *error = QStringLiteral("signing: %1").arg(opensslError());
        return {};
    }
    QByteArray signature(int(size), Qt::Uninitialized);
    if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size) != 1) {
        if (error)
            *error = QStringLiteral("signing: %1").arg(opensslError());
        return {};
    }
    signature.resize(int(size));
    return signature;
}

QByteArray YSimUpdateService::signingKey(QString *error) const
{
    // With no configured path, the test key compiled into the resources is used.
    const QString path = m_options.signingKeyPath.isEmpty()
                             ? QStringLiteral(":/sim/update/update_test_dsa_priv.pem")
                             : m_options.signingKeyPath;
    QFile file(path);
    // A missing or unreadable key file gives an empty result, which publish turns into a 500
    // carrying this text.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read signing key %1").arg(path);
        return {};
    }
    return file.readAll();
}

std::optional<YSimHttpReply> YSimUpdateService::handleResource(const YSimHttpRequest &request)
{
    const QByteArray &path = request.path;
    if (path == "/crash/reports") {
        // Reports hold log lines of the user's machine: only this machine may hand them in.
        if (!request.peer.isLoopback())
            return jsonError(403, QStringLiteral("loopback only"));
        // Origin is checked before the method, so a remote request gets 403 whatever method it
        // uses.
        if (request.method != "POST")
            return jsonError(405, QStringLiteral("POST a report"));
        return storeReport(request);
    }
    if (path == "/app/appcast.xml") {
        if (request.method != "GET" && request.method != "HEAD")
            return YSimHttpReply::plain(405, "GET only");
        return appcast();
    }
    static const QByteArray updatePrefix = "/app/update/";
    if (path.startsWith(updatePrefix) && path.endsWith(".ypk")) {
        if (request.method != "GET" && request.method != "HEAD")
            return YSimHttpReply::plain(405, "GET only");
        // The version is the text between the prefix and ".ypk". "/app/update/1.2.ypk" is 19
        // bytes, so mid(12, 19 - 12 - 4) yields "1.2". It is not validated here; package answers
        // 404 unless it equals the published version exactly.
        const QString version = QString::fromLatin1(
            path.mid(updatePrefix.size(), path.size() - updatePrefix.size() - 4));
        return package(version);
    }
    return std::nullopt;
}

YSimHttpReply YSimUpdateService::appcast() const
{
    YSimHttpReply reply;
    // NotXml replaces the whole feed with a cut-off document; every other fault still gets
    // well-formed XML.
    if (m_published && m_published->fault == Fault::NotXml) {
        reply.contentType = "application/xml";
        reply.body = "<rss><channel><item><title>broken";
        return reply;
    }
    reply.contentType = "application/xml; charset=utf-8";
    QXmlStreamWriter xml(&reply.body);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("rss"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    // The namespace is declared once on the root, so the version and signature attributes below
    // carry its prefix.
    xml.writeNamespace(QStringLiteral("https://yanto.example/xml/update"), QStringLiteral("yu"));
    xml.writeStartElement(QStringLiteral("channel"));
    xml.writeTextElement(QStringLiteral("title"), QStringLiteral("YantoLive"));
    // With nothing published, the channel holds only its title.
    if (m_published) {
        const Published &p = *m_published;
        const QString ns = QStringLiteral("https://yanto.example/xml/update");
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeTextElement(QStringLiteral("title"), QStringLiteral("YantoLive %1").arg(p.version));
        xml.writeTextElement(QStringLiteral("description"), p.notes);
        xml.writeTextElement(ns, QStringLiteral("version"), p.version);
        xml.writeStartElement(QStringLiteral("enclosure"));
        xml.writeAttribute(QStringLiteral("url"),
                           QStringLiteral("%1/app/update/%2.ypk").arg(m_resourceBase(), p.version));
        // WrongLength advertises seven bytes more than are served: a 28-byte package is announced
        // as 35.
        const qint64 length = p.package.size() + (p.fault == Fault::WrongLength ? 7 : 0);
        xml.writeAttribute(QStringLiteral("length"), QString::number(length));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("application/octet-stream"));
        xml.writeAttribute(ns, QStringLiteral("version"), p.version);
        // NoSignature leaves the attribute out entirely. BadSignature still writes a real
        // signature and alters the package bytes instead.
        if (p.fault != Fault::NoSignature)
            xml.writeAttribute(ns, QStringLiteral("dsaSignature"), QString::fromLatin1(p.signature));
        xml.writeEndElement(); // enclosure
        xml.writeEndElement(); // item
    }
    xml.writeEndElement(); // channel
    xml.writeEndElement(); // rss
    xml.writeEndDocument();
    return reply;
}

YSimHttpReply YSimUpdateService::package(const QString &version) const
{
    // Missing keeps the item in the feed but answers 404 for its package. Nothing published, or
    // any other version, also gets 404.
    if (!m_published || m_published->version != version || m_published->fault == Fault::Missing)
        return YSimHttpReply::plain(404, "no such package");
    YSimHttpReply reply;
    reply.body = m_published->package;
    // Stall still sends the full, correct body, only with the delay attached.
    if (m_published->fault == Fault::Stall)
        reply.delayMs = kStallMs;
    return reply;
}

YSimHttpReply YSimUpdateService::storeReport(const YSimHttpRequest &request)
{
    // The size limit is checked on the raw body, before any JSON parsing.
    if (request.body.size() > m_options.maxReportBytes)
        return jsonError(413, QStringLiteral("report too large"));
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject())
        return jsonError(400, QStringLiteral("body is not a JSON object"));
    const QJsonObject o = doc.object();
    const QString id = o.value("id").toString();
    if (!reportIdPattern().match(id).hasMatch())
        return jsonError(400, QStringLiteral("bad report id"));
    // The report is base64 text. A missing field, or one that decodes to no bytes, is refused.
    const QByteArray report = QByteArray::fromBase64(o.value("report").toString().toLatin1());
    if (report.isEmpty())
        return jsonError(400, QStringLiteral("empty report"));
    // Duplicates are looked for before the capacity check, so resending a stored id still gets 200
    // when the store is full. The first copy is kept and the new one discarded.
    for (const StoredReport &stored : qAsConst(m_reports)) {
        if (stored.id == id)
            return json(200, {{"ok", true}, {"stored", true}, {"duplicate", true}});
    }
    if (m_reports.size() >= m_options.maxReports)
        return jsonError(507, QStringLiteral("report store full"));
    // Version, name, email and description are optional and are stored as empty strings when
    // absent or not strings.
    m_reports.append({id, o.value("version").toString(), o.value("name").toString(), o.value("email").toString(),
                      o.value("description").toString(), report});
    ySimLog(QStringLiteral("crash report %1 stored (%2 bytes)").arg(id).arg(report.size()));
    return json(200, {{"ok", true}, {"stored", true}});
}

YSimHttpReply YSimUpdateService::publish(const QJsonObject &args)
{
    const QString version = args.value("version").toString();
    if (!versionPattern().match(version).hasMatch())
        return jsonError(400, QStringLiteral("version must be dotted numbers"));
    // A missing fault field reads as an empty name, which faultByName maps to None.
    const std::optional<Fault> fault = faultByName(args.value("fault").toString());
    if (!fault)
        return jsonError(400, QStringLiteral("unknown fault"));
    QList<QPair<QString, QByteArray>> files;
    // Files come from a JSON object mapping path to text content. A missing files field gives a
    // package with count 0, and a non-string value becomes an empty file.
    const QJsonObject fileArgs = args.value("files").toObject();
    for (auto it = fileArgs.begin(); it != fileArgs.end(); ++it)
        files.append({it.key(), it.value().toString().toUtf8()});
    Published p;
    p.version = version;
    p.notes = args.value("notes").toString();
    p.fault = *fault;
    p.package = buildPackage(files);
    QString error;
    const QByteArray key = signingKey(&error);
    // If reading the key failed, error is already filled, so sign is skipped and the 500 carries
    // the read error.
    const QByteArray signature = key.isEmpty() ? QByteArray() : sign(key, p.package, &error);
    if (signature.isEmpty())
        return jsonError(500, error);
    p.signature = signature.toBase64();
    if (p.fault == Fault::BadSignature) {
        // Signed, then changed: the signature no longer fits the bytes served.
        p.package[p.package.size() - 1] = char(p.package.at(p.package.size() - 1) ^ 0x5a);
    }
    // The earlier publication is replaced only here, after signing has succeeded, so a failed
    // publish leaves what was served before unchanged.
    m_published = p;
    return json(200, {{"ok", true}, {"length", int(p.package.size())}});
}

std::optional<YSimHttpReply> YSimUpdateService::handleControl(const QString &call, const QJsonObject &args)
{
    // Unknown calls return nullopt so the caller can pass them to other handlers.
    if (call == QLatin1String("update-publish"))
        return publish(args);
    if (call == QLatin1String("update-clear")) {
        m_published.reset();
        return json(200, {{"ok", true}});
    }
    if (call == QLatin1String("crash-reports")) {
        QJsonArray list;
        for (const StoredReport &r : qAsConst(m_reports)) {
            list.append(QJsonObject{{"id", r.id},
                                    {"version", r.version},
                                    {"name", r.name},
                                    {"email", r.email},
                                    {"description", r.description},
                                    {"report", QString::fromUtf8(r.report)}});
        }
        return json(200, {{"ok", true}, {"reports", list}});
    }
    if (call == QLatin1String("crash-clear")) {
        m_reports.clear();
        return json(200, {{"ok", true}});
    }
    return std::nullopt;
}
