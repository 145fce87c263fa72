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

// The density pictures are drawn at: 1, then 2 for the "@2x" files that
// scaled screens get. Sizes below stay in logical pixels; the painter scales.
inline int &density()
{
    static int value = 1;
    return value;
}

// A picture of w x h logical pixels at the current density.
inline QImage image(int w, int h, QImage::Format format)
{
    QImage picture(w * density(), h * density(), format);
    picture.setDevicePixelRatio(density());
    return picture;
}
inline QImage image(const QSize &size, QImage::Format format)
{
    return image(size.width(), size.height(), format);
}

// A transparent picture to draw on.
inline QImage canvas(int w, int h)
{
    QImage picture = image(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    return picture;
}

// "name.png" at density 1, "name@2x.png" at 2: the names Qt looks for.
inline QString densityName(const QString &name)
{
    if (density() == 1)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return name.left(dot) + QStringLiteral("@%1x").arg(density()) + name.mid(dot);
}

// Runs `draw` once per density the build ships; false as soon as one fails.
inline bool atEachDensity(const std::function<bool()> &draw)
{
    for (const int d : {1, 2}) {
        density() = d;
        if (!draw())
            return false;
    }
    density() = 1;
    return true;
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

// The tools' common main: `<tool> <output folder>` writes every picture of the
// list, at each density.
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
    const bool ok = atEachDensity([&] {
        for (const Picture &picture : pictures) {
            if (!picture.make().save(dir.filePath(densityName(QString::fromLatin1(picture.name))))) {
                std::fprintf(stderr, "cannot write %s\n", picture.name);
                return false;
            }
        }
        return true;
    });
    return ok ? 0 : 1;
}

} // namespace YArt
