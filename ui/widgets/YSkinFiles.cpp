/*
 * Builds paths inside the skin folder from the "uidir" setting and reads style sheets from it as
 * UTF-8.
 */
#include "YSkinFiles.h"

#include "YGlobalConfig.h"

#include <QFile>

QString ySkinPath(const QString &relative)
{
    // Plain concatenation: relative brings its own leading separator.
    return YGlobalConfig::instance()->value(QStringLiteral("uidir")) + relative;
}

QString ySkinStyleSheet(const QString &relative)
{
    QFile file(ySkinPath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
