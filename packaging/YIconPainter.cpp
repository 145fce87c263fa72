// Draws the program's icon at the sizes desktops look for, the same shapes as
// live.yanto.YantoLive.svg beside it (one bolder wave at the smallest sizes): a
// live dot with its waves on the night ground of the live window. Run at build time:
//   YIconPainter <output folder> <size>...   writes <size>x<size>.png each
#include "YArtStyle.h"

#include <QDir>
#include <QLinearGradient>
#include <QList>

#include <cstdio>
#include <cstdlib>

namespace {

QImage programIcon(int pixels)
{
    QImage image = YArt::canvas(pixels, pixels);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The SVG's 256-unit grid.
    p.scale(pixels / 256.0, pixels / 256.0);
    QLinearGradient ground(0, 8, 0, 248);
    ground.setColorAt(0, YArt::dusk());
    ground.setColorAt(1, YArt::night());
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 56, 56);
    // Menus and panels show 16 to 24 pixels: one bolder wave reads there, two blur.
    const bool small = pixels <= 24;
    p.setBrush(YArt::pink());
    p.drawEllipse(QPointF(128, 128), small ? 42 : 36, small ? 42 : 36);
    p.setPen(QPen(YArt::light(), small ? 24 : 14, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QList<qreal> radii = small ? QList<qreal>{86} : QList<qreal>{72, 102};
    for (const qreal radius : radii) {
        const QRectF box(128 - radius, 128 - radius, 2 * radius, 2 * radius);
        p.drawArc(box, 135 * 16, 90 * 16);  // left
        p.drawArc(box, -45 * 16, 90 * 16);  // right
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: YIconPainter <output folder> <size>...\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || !programIcon(size).save(dir.filePath(QStringLiteral("%1x%1.png").arg(size)))) {
            std::fprintf(stderr, "cannot draw the %s icon\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
