#include "YPackageOwner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

QString yPackageOwner(const QString &file, const QString &database)
{
    // Lists name files as the package shipped them; the running program may be
    // reached through a link (/lib and /usr/lib on a merged system).
    QSet<QByteArray> names{QFile::encodeName(QDir::cleanPath(QFileInfo(file).absoluteFilePath()))};
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (!canonical.isEmpty())
        names.insert(QFile::encodeName(canonical));

    const QDir dir(database);
    const QStringList lists = dir.entryList({QStringLiteral("*.list")}, QDir::Files, QDir::Name);
    for (const QString &name : lists) {
        QFile list(dir.filePath(name));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        while (!list.atEnd()) {
            if (names.contains(list.readLine().trimmed())) {
                // "yantolive.list" or, on a multi-arch system, "yantolive:amd64.list".
                return name.chopped(5).section(QLatin1Char(':'), 0, 0);
            }
        }
    }
    return {};
}
