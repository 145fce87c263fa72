// Draws the login window's compiled-in pictures: the default avatar and the
// minimise icon and the account list's arrow (the close icon comes with the live window's chrome).
// Run at build time: YLoginPainter <output folder>.
#include "YArtStyle.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>

#include <cstdio>

namespace {

// A head-and-shoulders silhouette on a soft blue ground; square, so any round
// mask cuts it cleanly. JPEG has no alpha, so the ground fills every pixel.
QImage defaultLogo()
{
    const int size = 200;
    QImage image = YArt::image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, size);
    ground.setColorAt(0, QColor(0xE8, 0xF1, 0xFF));
    ground.setColorAt(1, QColor(0xC9, 0xDD, 0xFB));
    p.fillRect(QRect(0, 0, size, size), ground);

    QColor figure = YArt::blue();
    figure.setAlpha(150);
    p.setPen(Qt::NoPen);
    p.setBrush(figure);
    p.drawEllipse(QPointF(size / 2.0, size * 0.39), size * 0.18, size * 0.18);
    QPainterPath shoulders;
    shoulders.moveTo(size * 0.15, size);
    shoulders.cubicTo(size * 0.15, size * 0.67, size * 0.33, size * 0.61, size / 2.0, size * 0.61);
    shoulders.cubicTo(size * 0.67, size * 0.61, size * 0.85, size * 0.67, size * 0.85, size);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    return image;
}

// Ink on the white title bar, the same grid and stroke as the close icon beside it.
QImage minimiseIcon()
{
    const int pixels = 22;
    QImage image = YArt::canvas(pixels, pixels);
    QPainter p(&image);
    YArt::beginIcon(p, pixels, YArt::ink());
    p.drawLine(QPointF(6.5, 12), QPointF(17.5, 12));
    return image;
}

// The account list's opener: a small chevron in the same ink.
QImage arrowDown()
{
    const int pixels = 14;
    QImage image = YArt::canvas(pixels, pixels);
    QPainter p(&image);
    YArt::beginIcon(p, pixels, QColor(0x8A, 0x8A, 0x8A));
    p.drawLine(QPointF(6, 9.5), QPointF(12, 15.5));
    p.drawLine(QPointF(12, 15.5), QPointF(18, 9.5));
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: YLoginPainter <output folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const auto path = [&dir](const char *name) { return dir.filePath(YArt::densityName(QString::fromLatin1(name))); };
    const bool ok = YArt::atEachDensity([&] {
        return defaultLogo().save(path("defaultLogo.jpg"), "JPG", 92) && minimiseIcon().save(path("ic_min.png"))
            && arrowDown().save(path("login_arrow_down.png"));
    });
    if (!ok) {
        std::fprintf(stderr, "cannot write the login pictures\n");
        return 1;
    }
    return 0;
}
