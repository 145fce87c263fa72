#pragma once

// The one palette and line style of every picture the build draws, shared by
// the chrome painter (compiled-in pictures) and the skin painter.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <cstdio>
#include <functional>

namespace YArt {

// Night purple of the live window, its panels and bars.
inline QColor night() { return QColor(32, 4, 45); }
inline QColor panel() { return QColor(39, 22, 70); }
inline QColor dusk() { return QColor(58, 30, 104); }
// Accents: the level pink and the action blue.
inline QColor pink() { return QColor(255, 128, 200); }
inline QColor blue() { return QColor(0, 120, 255); }
inline QColor sky() { return QColor(28, 196, 252); }
inline QColor gold() { return QColor(255, 205, 70); }
inline QColor flame() { return QColor(255, 110, 60); }
// Icons on dark ground are white; on the white option panels, ink.
inline QColor light() { return QColor(255, 255, 255); }
inline QColor ink() { return QColor(0x22, 0x23, 0x24); }
inline QColor muted() { return QColor(200, 200, 206); }

// Icons are drawn on a 24-unit grid with round 2-unit strokes, whatever their
// pixel size, so they read as one family.
inline void beginIcon(QPainter &p, int pixels, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / 24.0, pixels / 24.0);
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// A transparent picture to draw on.
inline QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

using Draw = std::function<void(QPainter &)>;

// A square icon of the family: `draw` works on the 24-unit grid.
inline QImage icon(int pixels, const QColor &color, const Draw &draw)
{
    QImage image = canvas(pixels, pixels);
    QPainter p(&image);
    beginIcon(p, pixels, color);
    draw(p);
    return image;
}

// A painter tool's list entry: the file name in the output folder and how to draw it.
struct Picture
{
    const char *name;
    std::function<QImage()> make;
};

// The tools' common main: `<tool> <output folder>` writes every picture of the list.
template <size_t N>
int writePictures(int argc, char *argv[], const char *tool, const Picture (&pictures)[N])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", tool);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Picture &picture : pictures) {
        if (!picture.make().save(dir.filePath(QString::fromLatin1(picture.name)))) {
            std::fprintf(stderr, "cannot write %s\n", picture.name);
            return 1;
        }
    }
    return 0;
}

} // namespace YArt
