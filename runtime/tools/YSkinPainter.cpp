// Draws the skin pictures the client expects: the default avatar, the
// circular mask for avatars, the fun-level badges and the guild waistcoats.
// Run at build time: YSkinPainter <skin folder>.
#include "YArtStyle.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QFont>
#include <QGuiApplication>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int Size = 200;
constexpr int FunLevels = 30;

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

// Fun-level badges: a pill whose colour warms as the level grows, with the
// number in white.
QImage funLevel(int level)
{
    const int w = 50, h = 28; // drawn at twice the 25 x 14 the rows show
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal t = qBound(0.0, (level - 1) / double(FunLevels - 1), 1.0);
    const QColor from = YArt::sky(), to = YArt::pink();
    const QColor fill(int(from.red() + (to.red() - from.red()) * t), int(from.green() + (to.green() - from.green()) * t),
                      int(from.blue() + (to.blue() - from.blue()) * t));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(YArt::light());
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QStringLiteral("%1").arg(level));
    return image;
}

// A waistcoat in the guild job's colour; the woman's cut is narrower at the
// waist with a rounder neckline.
QImage waistcoat(const QColor &colour, bool man)
{
    const int s = 28; // twice the 14 x 14 the rows show
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(s / 24.0, s / 24.0);
    QPainterPath vest;
    vest.moveTo(7, 2.5);
    if (man)
        vest.lineTo(12, 10);
    else
        vest.quadTo(12, 12, 17, 2.5);
    if (man)
        vest.lineTo(17, 2.5);
    vest.lineTo(20.5, 6);
    vest.lineTo(19.5, man ? 21.5 : 21);
    vest.quadTo(12, man ? 23 : 22, 4.5, man ? 21.5 : 21);
    if (!man)
        vest.quadTo(6.5, 14, 3.5, 6);
    else
        vest.lineTo(3.5, 6);
    vest.closeSubpath();
    p.setPen(QPen(colour.darker(140), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(vest);
    p.setPen(QPen(YArt::light(), 1.4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawPoint(QPointF(12, 13.5 + i * 2.8));
    return image;
}

struct Waistcoat
{
    const char *name;
    QColor colour;
};

const Waistcoat waistcoats[] = {
    {"purple", QColor(150, 90, 230)}, {"orange", QColor(255, 150, 40)}, {"yelow", QColor(245, 205, 40)},
    {"red", QColor(240, 70, 70)},     {"pink", YArt::pink()},           {"blue", QColor(40, 150, 255)},
    {"green", QColor(60, 200, 120)},  {"reseda", QColor(120, 150, 100)}, {"white", QColor(236, 236, 244)},
};

bool drawBadges(const QDir &dir)
{
    if (!dir.mkpath(QStringLiteral("levels/funLevel")) || !dir.mkpath(QStringLiteral("waistcoat")))
        return false;
    for (int level = 1; level <= FunLevels; ++level)
        if (!funLevel(level).save(dir.filePath(QStringLiteral("levels/funLevel/%1.png").arg(level))))
            return false;
    for (const Waistcoat &w : waistcoats) {
        const QString base = QStringLiteral("waistcoat/") + QString::fromLatin1(w.name);
        if (!waistcoat(w.colour, true).save(dir.filePath(base + QStringLiteral("man.png")))
            || !waistcoat(w.colour, false).save(dir.filePath(base + QStringLiteral("woman.png"))))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: YSkinPainter <skin folder>\n");
        return 2;
    }
    // Text needs the font database, which needs an application.
    QGuiApplication app(argc, argv);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const bool ok = defaultAvatar().save(dir.filePath(QStringLiteral("defaultLogo.png")))
                    && circleMask().save(dir.filePath(QStringLiteral("circleMask.png"))) && drawBadges(dir);
    return ok ? 0 : 1;
}
