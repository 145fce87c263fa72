// Draws the room area's compiled-in pictures: the co-host seat tags, the
// prank-menu button, the card's icons and its level badges. Run at build
// time: YRoomPainter <output folder>.
#include "YArtStyle.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Badge ranges drawn; higher levels than these show an empty badge.
constexpr int UserLevels = 50;
constexpr int FunLevels = 30;

using YArt::canvas;

QFont textFont(int pixels, bool bold = true)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor(int(a.red() + (b.red() - a.red()) * t), int(a.green() + (b.green() - a.green()) * t),
                  int(a.blue() + (b.blue() - a.blue()) * t));
}

// A pill tag with a small icon and a caption, drawn at twice its shown size.
// The caption is the program's text, in the chosen language: the window writes
// it into the free space right of the glyph.
QImage seatTag(const QColor &from, const QColor &to, const std::function<void(QPainter &)> &glyph)
{
    const int w = 100, h = 36;
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient fill(0, 0, w, 0);
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    p.setPen(QPen(YArt::light(), 2));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), (h - 2) / 2.0, (h - 2) / 2.0);
    p.save();
    p.translate(8, 6);
    YArt::beginIcon(p, 24, YArt::light());
    glyph(p);
    p.restore();
    return image;
}

// A free co-host seat, drawn at twice its 60 x 60 place: a dim disc with a
// dashed rim, a person's outline and a plus, so it reads as "take me".
QImage emptySeat()
{
    const int size = 120;
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor ground = YArt::dusk();
    ground.setAlpha(200);
    p.setBrush(ground);
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    QPen rim(YArt::light(), 3, Qt::DashLine, Qt::RoundCap);
    rim.setDashPattern({3, 3});
    p.setPen(rim);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, size - 6, size - 6));
    p.translate(24, 22);
    YArt::beginIcon(p, 72, YArt::muted());
    p.drawEllipse(QRectF(5, 5, 8, 8));
    p.drawArc(QRectF(1, 15, 16, 12), 0, 180 * 16);
    p.setPen(QPen(YArt::sky(), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 6), QPointF(20, 12));
    p.drawLine(QPointF(17, 9), QPointF(23, 9));
    return image;
}

void microphone(QPainter &p)
{
    p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
    p.drawArc(QRectF(6, 7, 12, 11), 180 * 16, 180 * 16);
    p.drawLine(QPointF(12, 18), QPointF(12, 21));
}

void headset(QPainter &p)
{
    p.drawArc(QRectF(5, 4, 14, 14), 0, 180 * 16);
    p.drawRoundedRect(QRectF(4, 12, 4, 7), 1.5, 1.5);
    p.drawRoundedRect(QRectF(16, 12, 4, 7), 1.5, 1.5);
}

void gift(QPainter &p)
{
    p.drawRect(QRectF(4, 10, 16, 10));
    p.drawLine(QPointF(3, 10), QPointF(21, 10));
    p.drawLine(QPointF(12, 10), QPointF(12, 20));
    p.drawArc(QRectF(7, 5, 5, 5), 0, 270 * 16);
    p.drawArc(QRectF(12, 5, 5, 5), -90 * 16, 270 * 16);
}

void seal(QPainter &p)
{
    p.drawRoundedRect(QRectF(9, 3, 6, 8), 2, 2);
    p.drawLine(QPointF(12, 11), QPointF(12, 14));
    p.drawRoundedRect(QRectF(4, 14, 16, 4), 1, 1);
    p.drawLine(QPointF(4, 21), QPointF(20, 21));
}

QImage icon(int pixels, const QColor &color, void (*draw)(QPainter &))
{
    QImage image = canvas(pixels, pixels);
    QPainter p(&image);
    YArt::beginIcon(p, pixels, color);
    draw(p);
    return image;
}

// No caption either: the feed writes the button's text over the pill, and the
// hat keeps its shape when a longer text stretches the rest of the pill.
QImage prankMenuButton()
{
    const int w = 160, h = 64; // twice the 80 x 32 button
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient fill(0, 0, w, 0);
    fill.setColorAt(0, QColor(0x93, 0x73, 0xFF));
    fill.setColorAt(1, YArt::pink());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2, 6, w - 4, h - 12), (h - 12) / 2.0, (h - 12) / 2.0);
    // A jester's three-pointed hat.
    p.save();
    p.translate(14, 14);
    YArt::beginIcon(p, 36, YArt::light());
    QPainterPath hat;
    hat.moveTo(4, 18);
    hat.lineTo(5, 6);
    hat.lineTo(9, 12);
    hat.lineTo(12, 3);
    hat.lineTo(15, 12);
    hat.lineTo(19, 6);
    hat.lineTo(20, 18);
    hat.closeSubpath();
    p.drawPath(hat);
    p.drawLine(QPointF(4, 21), QPointF(20, 21));
    p.restore();
    return image;
}

QImage vipBadge()
{
    const int s = 36;
    QImage image = canvas(s, s);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0x00, 0x3C));
    p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
    p.setPen(YArt::light());
    QFont font = textFont(13);
    font.setFamily(QStringLiteral("DejaVu Sans"));
    p.setFont(font);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("VIP"));
    return image;
}

// The user level: a shield whose colour goes from sky to gold with the level.
QImage userLevel(int level)
{
    const int s = 36;
    QImage image = canvas(s, s);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal t = qBound(0.0, (level - 1) / double(UserLevels - 1), 1.0);
    QPainterPath shield;
    shield.moveTo(s / 2.0, 1);
    shield.lineTo(s - 3, 6);
    shield.cubicTo(s - 3, 22, s / 2.0 + 8, 30, s / 2.0, s - 1);
    shield.cubicTo(s / 2.0 - 8, 30, 3, 22, 3, 6);
    shield.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(mix(YArt::sky(), YArt::gold(), t));
    p.drawPath(shield);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(level >= 10 ? 15 : 18);
    p.setFont(font);
    p.setPen(YArt::light());
    p.drawText(QRectF(0, 0, s, s - 4), Qt::AlignCenter, QString::number(level));
    return image;
}

// Same look as the skin's fun-level pills, so the card matches the rows.
QImage funLevel(int level)
{
    const int w = 50, h = 28;
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal t = qBound(0.0, (level - 1) / double(FunLevels - 1), 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(YArt::sky(), YArt::pink(), t));
    p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(YArt::light());
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QString::number(level));
    return image;
}

bool save(const QImage &image, const QDir &dir, const QString &name)
{
    if (image.save(dir.filePath(YArt::densityName(name))))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    return false;
}

// Every picture once at the current density.
bool drawAll(const QDir &dir)
{
    bool ok = save(seatTag(QColor(0xFF, 0x8A, 0x3D), QColor(0xFF, 0x4F, 0x7B), headset),
                   dir, QStringLiteral("live_ic_lm_zcr.png"))
        && save(seatTag(YArt::blue(), YArt::sky(), microphone), dir,
                QStringLiteral("live_ic_lm_lmgz.png"))
        && save(emptySeat(), dir, QStringLiteral("live_ic_lm_empty.png"))
        && save(prankMenuButton(), dir, QStringLiteral("live_gp_ic_zgcd.png"))
        && save(vipBadge(), dir, QStringLiteral("live_ic_vip.png"))
        && save(icon(36, YArt::light(), gift), dir, QStringLiteral("live_grzl_ic_gift.png"))
        && save(icon(36, YArt::light(), seal), dir, QStringLiteral("live_grzl_ic_gz.png"));
    for (int level = 1; ok && level <= UserLevels; ++level)
        ok = save(userLevel(level), dir, QStringLiteral("levels/levels/%1.png").arg(level));
    for (int level = 1; ok && level <= FunLevels; ++level)
        ok = save(funLevel(level), dir, QStringLiteral("levels/funLevel/%1.png").arg(level));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv); // text needs the font database
    if (argc != 2) {
        std::fprintf(stderr, "usage: YRoomPainter <output folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("levels/levels")) || !dir.mkpath(QStringLiteral("levels/funLevel"))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const bool ok = YArt::atEachDensity([&] { return drawAll(dir); });
    return ok ? 0 : 1;
}
