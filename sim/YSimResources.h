#pragma once

#include <QByteArray>
#include <QCache>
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
    YSimHttpReply handle(const YSimHttpRequest &request);

    // A table as the client downloads it: {"keys": [...], "values": [[...], ...]}.
    QByteArray tableJson(const QString &name);

private:
    YSimHttpReply picture(const YSimHttpRequest &request, const QStringList &parts);

    YSimCore &m_core;
    QList<QPair<QByteArray, Route>> m_routes;
    QCache<QString, QByteArray> m_pictures{32 * 1024 * 1024}; // PNG bytes by kind/id@size
};
