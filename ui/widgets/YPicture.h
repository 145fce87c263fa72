#pragma once

#include <QPixmap>
#include <QString>

// A picture for the screen's density: on a scaled screen its "@2x" drawing
// (the painters draw every compiled-in picture at both densities), else the
// plain one. Style sheets and icons made from file names choose on their own;
// pixmaps read by name go through here, also those of the .ui forms
// (<pixmapfunction>).
QPixmap yPicture(const QString &path);
inline QPixmap yPicture(const char *path)
{
    return yPicture(QString::fromUtf8(path));
}
