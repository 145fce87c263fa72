/*
 * Keeps one process-wide hash, created on first use, in which each JSON pair is stored both ways,
 * so a name finds its id and an id's text finds its name. Senders go through protoIdForName, which
 * ends the process when it finds no decimal id. protoFileForName derives the definition file from
 * the part of a full name before the first dot.
 */
#include "YProtoIdMap.h"

#include "YDialogs.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

using ProtoIdMap = QHash<QString, QString>;
Q_GLOBAL_STATIC(ProtoIdMap, protoIdMap)

} // namespace

bool loadProtoIdMap(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (doc.isNull())
        return false;

    const QJsonObject object = doc.object();
    ProtoIdMap &map = *protoIdMap();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue value = it.value();
        QString text;
        // Strings are taken as they are and numbers become text; objects, arrays, booleans and
        // null are skipped.
        if (value.isString())
            text = value.toString();
        else if (value.isDouble())
            // Shortest form, six significant digits: 1001.0 -> "1001".
            text = QString::number(value.toDouble(), 'g', 6);
        else
            continue;
        // With both directions in one table, a later pair that shares a key or value with an
        // earlier one overwrites it. Entries from earlier loads that this file does not mention
        // stay.
        map.insert(it.key(), text);
        map.insert(text, it.key());
    }
    return true;
}

QString protoIdMapValue(const QString &key)
{
    return protoIdMap()->value(key);
}

void clearProtoIdMap()
{
    protoIdMap()->clear();
}

int protoIdForName(const QString &fullName)
{
    bool ok = false;
    // A missing entry gives an empty string, which toInt rejects, just as it rejects any
    // non-decimal text.
    const int id = protoIdMapValue(fullName).toInt(&ok, 10);
    if (!ok)
        fatalRepairExit(QStringLiteral("找不到正确的protoName to protoID映射，可能是Protokey.json文件丢失或损坏") + fullName);
    return id;
}

QString protoFileForName(const QString &fullName)
{
    // A name without a dot is its own base: "RoomCmd" -> "RoomCmd.proto".
    const int dot = fullName.indexOf(QLatin1Char('.'));
    const int baseLength = dot < 0 ? fullName.size() : dot;
    // One allocation: this runs for every received frame.
    QString file;
    file.reserve(baseLength + 6);
    file.append(fullName.constData(), baseLength);
    file.append(QLatin1String(".proto"));
    return file;
}
