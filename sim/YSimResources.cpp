/*
 * Serves the simulator's HTTP resources: fixed picture bodies by path prefix, handler routes by
 * prefix, table JSON under /app/data/<table>, and generated pictures under /app/logo/<kind>/<id>.
 * handle first lets faults intercept, then tries served pictures, then routes, each by longest
 * matching prefix, then the fixed paths. Any fault delay is added to whatever answer comes out.
 * Generated pictures are drawn in the reply's work callback and cached by kind, id and size in its
 * done callback.
 */
#include "YSimResources.h"

#include "YSimCore.h"
#include "YSimFaults.h"
#include "YSimHttp.h"
#include "YSimDemoData.h"
#include "YSimPictures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <optional>

namespace {

// Upper bound on a requested picture's width and height.
constexpr int kMaxPictureSide = 1024;

// Table names and picture ids must be 1 to 64 letters, digits or underscores, which keeps slashes
// and dots out of the lookups.
const QRegularExpression &plainIdPattern()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return re;
}

} // namespace

void YSimResources::addRoute(const QByteArray &pathPrefix, Route route)
{
    m_routes.append({pathPrefix, std::move(route)});
}

// At most kMaxServedPictures distinct prefixes are kept, but replacing an existing prefix works
// even when that limit is reached.
bool YSimResources::servePicture(const QByteArray &pathPrefix, const QByteArray &body)
{
    if (!m_served.contains(pathPrefix) && m_served.size() >= kMaxServedPictures)
        return false;
    m_served.insert(pathPrefix, body);
    return true;
}

// Builds {"keys": [...], "values": [[...], ...]} for a table name; an unknown name gives empty
// keys and values rather than an error.
QByteArray YSimResources::tableJson(const QString &name)
{
    YSimStore &store = m_core.store();
    QJsonObject doc;
    auto fill = [&doc](const YSimEconomyStore::Rows &rows) {
        QJsonArray values;
        for (const QVariantList &row : rows.values)
            values.append(QJsonArray::fromVariantList(row));
        doc.insert("keys", QJsonArray::fromStringList(rows.keys));
        doc.insert("values", values);
    };
    if (name == QLatin1String("CS_GiftList")) {
        fill(store.economy().giftRows());
    } else if (name == QLatin1String("StampName")) {
        fill(store.economy().stampRows());
    } else if (name == QLatin1String("CS_CuteNumberManager")) {
        fill(store.economy().cuteNumberRows());
    } else if (name == QLatin1String("CS_CuteNumber")) {
        // Each cute icon becomes a row of fixed date, icon URL under resourceBase, id and type.
        YSimEconomyStore::Rows rows;
        rows.keys = QStringList{"alterdatetime", "icon", "id", "type"};
        const auto icons = store.economy().cuteIcons();
        for (const auto &icon : icons)
            rows.values.append(QVariantList{"2019-01-01 00:00:00",
                                            m_core.resourceBase() + QStringLiteral("/app/logo/cute/%1").arg(icon.first),
                                            icon.first, icon.second});
        fill(rows);
    } else if (name == QLatin1String("ResultStatus")) {
        doc.insert("keys", QJsonArray{"status", "name", "zh_cn", "tw_cn", "en"});
        // The keys are given here, while the rows come from the status table's "values".
        doc.insert("values", m_core.statusTable().value("values").toArray());
    } else {
        doc.insert("keys", QJsonArray());
        doc.insert("values", QJsonArray());
    }
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

YSimHttpReply YSimResources::handle(const YSimHttpRequest &request)
{
    YSimHttpReply faults;
    // An intercepted request is answered by the fault as it stands; otherwise faults may still
    // carry a delay that delayed adds to the answer.
    if (m_core.faults().intercept(QString(), request, &faults))
        return faults;
    auto delayed = [&faults](YSimHttpReply r) {
        // A route may hold its answer back itself (a stalled download); test delays add to that.
        r.delayMs = int(qMin<qint64>(qint64(r.delayMs) + faults.delayMs, YSimFaults::kMaxDelayMs));
        return r;
    };

    const QByteArray *served = nullptr;
    int servedLength = -1;
    // The longest matching prefix wins: for "/a/b/c", "/a/b" beats "/a". Served pictures are tried
    // before routes, whatever the prefix lengths.
    for (auto it = m_served.cbegin(); it != m_served.cend(); ++it) {
        if (request.path.startsWith(it.key()) && it.key().size() > servedLength) {
            served = &it.value();
            servedLength = it.key().size();
        }
    }
    if (served) {
        YSimHttpReply answer;
        answer.contentType = "image/png";
        answer.body = *served;
        return delayed(answer);
    }

    const QList<QPair<QByteArray, Route>> *routes = &m_routes;
    const QPair<QByteArray, Route> *best = nullptr;
    for (const auto &route : *routes) {
        if (request.path.startsWith(route.first) && (!best || route.first.size() > best->first.size()))
            best = &route;
    }
    if (best)
        return delayed(best->second(request));

    // Only the fixed paths below are limited to GET and HEAD; served pictures and routes have
    // already answered any method.
    if (request.method != "GET" && request.method != "HEAD")
        return delayed(YSimHttpReply::plain(405, "GET only"));
    // Percent-decoding comes before splitting, so an encoded slash adds a part and misses both
    // path shapes. "/app/data/CS_GiftList" splits into 4 parts.
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path));
    const QStringList parts = path.split(QLatin1Char('/'));
    // parts[0] is empty: the path starts with '/'.
    if (parts.size() == 4 && parts[1] == QLatin1String("app") && parts[2] == QLatin1String("data")) {
        const QString table = parts[3];
        // The table must both be a known demo table and pass the plain-id pattern.
        if (YSimDemo::tableNames().contains(table) && plainIdPattern().match(table).hasMatch()) {
            YSimHttpReply answer;
            answer.contentType = "application/json; charset=utf-8";
            answer.body = tableJson(table);
            return delayed(answer);
        }
    } else if (parts.size() == 5 && parts[1] == QLatin1String("app") && parts[2] == QLatin1String("logo")
               && plainIdPattern().match(parts[4]).hasMatch()) {
        return delayed(picture(request, parts));
    }
    return delayed(YSimHttpReply::plain(404, "not found"));
}

// Picks the picture kind and its default size from the path, checks that the thing exists, takes
// any size from the query, then answers from the cache or draws.
YSimHttpReply YSimResources::picture(const YSimHttpRequest &request, const QStringList &parts)
{
    YSimStore &store = m_core.store();
    const QString kind = parts[3];
    const QString id = parts[4];
    // Defaults: 256 x 256, gifts 138 x 138, cute icons 40 x 20.
    int w = 256;
    int h = 256;
    std::optional<YSimPictures::Kind> picture;
    if (kind == QLatin1String("gift") && store.economy().giftExists(id)) {
        picture = YSimPictures::Kind::Gift;
        w = h = 138;
    } else if (kind == QLatin1String("user")) {
        const auto user = store.accounts().user(id);
        // User avatars are drawn only when logoTime > 0; "third" avatars only when logoTime is -1.
        if (user && user->logoTime > 0)
            picture = YSimPictures::Kind::Avatar;
    } else if (kind == QLatin1String("third")) {
        const auto user = store.accounts().user(id);
        if (user && user->logoTime == -1)
            picture = YSimPictures::Kind::ThirdPartyAvatar;
    } else if (kind == QLatin1String("liveroom") && store.rooms().room(id)) {
        // An uploaded logo is served as it was sent, whatever size is asked for.
        const QByteArray uploaded = store.rooms().roomLogo(id);
        // An uploaded room logo skips the size check and the cache and is sent as octet-stream.
        if (!uploaded.isEmpty()) {
            YSimHttpReply answer;
            answer.contentType = "application/octet-stream";
            answer.body = uploaded;
            return answer;
        }
        picture = YSimPictures::Kind::RoomLogo;
    } else if (kind == QLatin1String("cute") && store.economy().cuteIconExists(id.toInt())) {
        picture = YSimPictures::Kind::CuteIcon;
        w = 40;
        h = 20;
    }
    // An unknown kind, or a gift, user, room or icon that does not exist, gives 404.
    if (!picture)
        return YSimHttpReply::plain(404, "not found");
    // "imageView2/0/w/<w>/h/<h>&<version>" asks for a size.
    static const QRegularExpression size(QStringLiteral("(?:^|/)w/(\\d{1,5})/h/(\\d{1,5})(?:$|[&/])"));
    // For example, "imageView2/0/w/80/h/80&3" asks for 80 x 80. Up to five digits are read, so
    // 99999 parses and is then refused by the range check.
    const QRegularExpressionMatch m = size.match(QString::fromLatin1(request.query));
    if (m.hasMatch()) {
        w = m.captured(1).toInt();
        h = m.captured(2).toInt();
    }
    // The client asks for 256, 138 and 40 x 20; larger ones only cost time.
    if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide)
        return YSimHttpReply::plain(400, "bad picture size");
    // key names the picture to draw; cacheKey adds the size, e.g. "gift/12@138x138", so each size
    // is cached apart.
    const QString key = kind + QLatin1Char('/') + id;
    const QString cacheKey = key + QStringLiteral("@%1x%2").arg(w).arg(h);
    YSimHttpReply answer;
    answer.contentType = "image/png";
    if (const QByteArray *png = m_pictures.object(cacheKey)) {
        answer.body = *png;
        return answer;
    }
    // Drawn off the event thread, so other requests go on meanwhile; kept for
    // the next request once done (back on the event thread).
    const YSimPictures::Kind what = *picture;
    // The lambda captures only values, so drawing does not touch this object.
    answer.work = [what, key, w, h] {
        YSimHttpReply drawn;
        drawn.contentType = "image/png";
        drawn.body = YSimPictures::draw(what, key, w, h);
        return drawn;
    };
    answer.done = [this, cacheKey](const YSimHttpReply &drawn) {
        // The byte size of the PNG is the cache cost.
        m_pictures.insert(cacheKey, new QByteArray(drawn.body), int(drawn.body.size()));
    };
    return answer;
}
