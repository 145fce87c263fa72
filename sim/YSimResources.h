#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class YSimCore;
struct YSimHttpRequest;
struct YSimHttpReply;

// The resource server: static tables under /app/data/<name> and pictures under
// /app/logo/<kind>/<id>. Other units add their own paths with addRoute(); the
// longest matching prefix wins, before the built-in ones.
class YSimResources final
{
public:
    using Route = std::function<YSimHttpReply(const YSimHttpRequest &request)>;

    explicit YSimResources(YSimCore &core) : m_core(core) {}

    void addRoute(const QByteArray &pathPrefix, Route route);
    // Tests make the host answer every path under a prefix with the given bytes,
    // labelled as a PNG whatever they are; the longest prefix wins, ahead of every
    // route. False when too many prefixes are in force.
    bool servePicture(const QByteArray &pathPrefix, const QByteArray &body);
    void clearServedPictures() { m_served.clear(); }
    static constexpr int kMaxServedPictures = 64;
    YSimHttpReply handle(const YSimHttpRequest &request);

    // A table as the client downloads it: {"keys": [...], "values": [[...], ...]}.
    QByteArray tableJson(const QString &name);

private:
    YSimHttpReply picture(const YSimHttpRequest &request, const QStringList &parts);

    YSimCore &m_core;
    QList<QPair<QByteArray, Route>> m_routes;
    QHash<QByteArray, QByteArray> m_served; // path prefix -> body
    QCache<QString, QByteArray> m_pictures{32 * 1024 * 1024}; // PNG bytes by kind/id@size
};
