/*
 * Writes files through QSaveFile, which replaces the target only when commit succeeds after every
 * byte was written, and builds the upper-case MD5 hex names used for cache files.
 */
#include "YFileUtil.h"

#include <QCryptographicHash>
#include <QSaveFile>

bool writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString md5Upper(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}
