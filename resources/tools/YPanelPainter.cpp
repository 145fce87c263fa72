// Draws the main window's own pictures: the prank button of the public feed.
// Run at build time: YPanelPainter <output folder>.
#include "YArtStyle.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>

#include <cstdio>

namespace {

// A round badge in the accent colours with a grinning face wearing two little
// horns: the prank round's mischief, readable at 44 pixels.
QImage prankButton()
{
    const int size = 88; // drawn at twice the button's size, so it stays sharp when scaled
    QImage image = YArt::canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);

    QLinearGradient fill(0, 2, 0, 22);
    fill.setColorAt(0, YArt::pink());
    fill.setColorAt(1, YArt::flame());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(2, 3, 20, 20));

    // Horns.
    QPainterPath horns;
    horns.moveTo(6.2, 7.4);
    horns.quadTo(4.6, 3.6, 6.4, 1.6);
    horns.quadTo(7.6, 4.4, 9.4, 5.4);
    horns.moveTo(17.8, 7.4);
    horns.quadTo(19.4, 3.6, 17.6, 1.6);
    horns.quadTo(16.4, 4.4, 14.6, 5.4);
    p.setBrush(YArt::flame().darker(115));
    p.drawPath(horns);

    // Face, in the white line style of the other icons.
    p.setPen(QPen(YArt::light(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8.0, 11.2), QPointF(10.2, 12.4));
    p.drawLine(QPointF(16.0, 11.2), QPointF(13.8, 12.4));
    QPainterPath grin;
    grin.moveTo(7.6, 15.2);
    grin.quadTo(12, 20.4, 16.4, 15.2);
    grin.closeSubpath();
    p.setBrush(YArt::light());
    p.drawPath(grin);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path()))
        return 1;
    const bool ok = YArt::atEachDensity(
        [&] { return prankButton().save(out.filePath(YArt::densityName(QStringLiteral("live_ic_zgcd.png")))); });
    return ok ? 0 : 1;
}
