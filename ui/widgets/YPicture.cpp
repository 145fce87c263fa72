/*
 * Loads a pixmap, trying the "@2x" file first on screens scaled above 1.
 */
#include "YPicture.h"

#include <QGuiApplication>

QPixmap yPicture(const QString &path)
{
    const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    const qreal ratio = gui ? gui->devicePixelRatio() : 1.0;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (ratio > 1.0 && dot > path.lastIndexOf(QLatin1Char('/'))) {
        QPixmap sharp(path.left(dot) + QStringLiteral("@2x") + path.mid(dot));
        if (!sharp.isNull()) {
            // Marked 2.0 so it draws at the plain picture's size.
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    return QPixmap(path);
}
