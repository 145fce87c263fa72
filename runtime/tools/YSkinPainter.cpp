// Draws the skin pictures the client expects: the default avatar and the
// circular mask for avatars. Run at build time: YSkinPainter <skin folder>.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int Size = 200;

QImage defaultAvatar()
{
    QImage image(Size, Size, QImage::Format_RGB32);
    image.fill(QColor(0xDD, 0xE3, 0xEA));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9A, 0xA8, 0xB8));
    // Head and shoulders.
    p.drawEllipse(QPointF(Size / 2.0, Size * 0.38), Size * 0.19, Size * 0.19);
    QPainterPath shoulders;
    shoulders.moveTo(Size * 0.14, Size);
    shoulders.cubicTo(Size * 0.14, Size * 0.66, Size * 0.32, Size * 0.6, Size / 2.0, Size * 0.6);
    shoulders.cubicTo(Size * 0.68, Size * 0.6, Size * 0.86, Size * 0.66, Size * 0.86, Size);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    return image;
}

QImage circleMask()
{
    // Black pixels stay visible once the picture becomes a bitmap mask.
    QImage image(Size, Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(0, 0, Size, Size));
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: YSkinPainter <skin folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const bool ok = defaultAvatar().save(dir.filePath(QStringLiteral("defaultLogo.png")))
                    && circleMask().save(dir.filePath(QStringLiteral("circleMask.png")));
    return ok ? 0 : 1;
}
