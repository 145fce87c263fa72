#pragma once

#include <QHash>
#include <QString>

// Message names and their 16-bit ids, read from the same map file the client reads.
class YSimProtoIds final
{
public:
    bool load(const QString &path, QString *error);
    bool isEmpty() const { return m_idByName.isEmpty(); }
    // 0 when the name has no id.
    quint16 id(const QString &fullName) const { return m_idByName.value(fullName, 0); }
    QString name(quint16 id) const { return m_nameById.value(id); }

private:
    QHash<QString, quint16> m_idByName;
    QHash<quint16, QString> m_nameById;
};
