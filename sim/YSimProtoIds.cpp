/*
 * Loads a JSON map of message names and 16-bit ids into two lookup tables, taking each entry as
 * either "name": id or "id": "name". Entries whose id falls outside 1..65535 or whose name has no
 * dot are skipped. The tables are replaced only when at least one entry survives, so a failed load
 * keeps the map loaded before.
 */
#include "YSimProtoIds.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Accepts a whole JSON number (3.0 passes, 3.5 does not) or a decimal string such as "42";
// anything else gives false and leaves the caller to try the other orientation.
bool asId(const QJsonValue &value, int *id)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d != double(int(d)))
            return false;
        *id = int(d);
        return true;
    }
    if (value.isString()) {
        bool ok = false;
        *id = value.toString().toInt(&ok, 10);
        return ok;
    }
    return false;
}

} // namespace

bool YSimProtoIds::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object").arg(path);
        return false;
    }
    QHash<QString, quint16> idByName;
    QHash<quint16, QString> nameById;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Either orientation: "Name": id or "id": "Name".
        QString name = it.key();
        int id = 0;
        if (!asId(it.value(), &id)) {
            bool keyIsId = false;
            id = it.key().toInt(&keyIsId, 10);
            if (!keyIsId || !it.value().isString())
                continue;
            name = it.value().toString();
        }
        // For example, "Room.enter": 70000 is dropped as above 0xFFFF, and "12": "Enter" is
        // dropped because the name has no dot.
        if (id <= 0 || id > 0xFFFF || !name.contains(QLatin1Char('.')))
            continue;
        idByName.insert(name, quint16(id));
        // When two names share one id, id() finds both names, but name() returns the one inserted
        // last.
        nameById.insert(quint16(id), name);
    }
    if (idByName.isEmpty()) {
        *error = QStringLiteral("%1 holds no message ids").arg(path);
        return false;
    }
    m_idByName = idByName;
    m_nameById = nameById;
    return true;
}
