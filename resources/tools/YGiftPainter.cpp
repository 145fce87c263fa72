// Draws the gift strip's and the prank widgets' compiled-in pictures: balance
// icons, paging arrows, the four counted gifts, the prank menu's ground and
// buttons. Run at build time: YGiftPainter <output folder>.
#include "YArtStyle.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using YArt::canvas;
using YArt::Draw;
using YArt::icon;

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// Filled shapes keep the family's round 2-unit outline in a darker tone.
void filled(QPainter &p, const QPainterPath &path, const QColor &fill)
{
    p.setBrush(fill);
    // darker(135) divides the fill's brightness by 1.35. The pen stays set on the painter after
    // the call, so any caller that draws more must set its own pen, as demon does before the eyes.
    p.setPen(QPen(fill.darker(135), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// The body starts at the left rim (2.5, 11), dips along the top edge and curves round to a bowl
// bottom at y 19.5. The lid ellipse is drawn second, so it overlaps the body and shows in a tone
// 18% lighter.
QImage ingot()
{
    return icon(32, YArt::gold(), [](QPainter &p) {
        QPainterPath body;
        body.moveTo(2.5, 11);
        body.quadTo(6, 12.5, 8, 10.5);
        body.lineTo(16, 10.5);
        body.quadTo(18, 12.5, 21.5, 11);
        body.quadTo(20.5, 19.5, 12, 19.5);
        body.quadTo(3.5, 19.5, 2.5, 11);
        filled(p, body, YArt::gold());
        QPainterPath top;
        top.addEllipse(QRectF(7.5, 6, 9, 6));
        filled(p, top, YArt::gold().lighter(118));
    });
}

QImage diamond()
{
    return icon(32, YArt::sky(), [](QPainter &p) {
        QPainterPath gem;
        // The outline has a flat top at y 4.5, shoulders at y 9.5 and its point at (12, 20.5). The
        // three facet lines meet at (12, 19), just above the point, so their round caps stay
        // inside the outline.
        gem.moveTo(7, 4.5);
        gem.lineTo(17, 4.5);
        gem.lineTo(21.5, 9.5);
        gem.lineTo(12, 20.5);
        gem.lineTo(2.5, 9.5);
        gem.closeSubpath();
        filled(p, gem, YArt::sky());
        p.setPen(QPen(YArt::light(), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(9, 9.5), QPointF(12, 19));
        p.drawLine(QPointF(15, 9.5), QPointF(12, 19));
    });
}

// A paging arrow on a faint strip, as tall as the gift row.
QImage pager(bool forward)
{
    // This picture is measured in plain pixels, not an icon grid. The chevron spans y 24 to 36
    // around the strip's middle at 30.
    const int w = 14, h = 60;
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(YArt::light(), 26));
    p.drawRoundedRect(QRectF(0, 0, w, h), 2, 2);
    p.setPen(QPen(YArt::light(), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // forward puts the tip at x 9.5, so the chevron points right; otherwise the tip is at 4.5 and
    // it points left. In both cases the tip is 4.5 from one edge of the 14-wide strip.
    const qreal tip = forward ? 9.5 : 4.5;
    const qreal tail = forward ? 4.5 : 9.5;
    p.drawLine(QPointF(tail, 24), QPointF(tip, 30));
    p.drawLine(QPointF(tip, 30), QPointF(tail, 36));
    return image;
}

QImage counterBackground()
{
    const int w = 480, h = 152;
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs across the full width, blue to dusk to magenta. Its alpha of 215 to 225
    // leaves the picture slightly see-through.
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, withAlpha(QColor(0, 90, 170), 215));
    g.setColorAt(0.5, withAlpha(YArt::dusk(), 225));
    g.setColorAt(1, withAlpha(QColor(150, 20, 110), 215));
    p.setPen(QPen(withAlpha(YArt::light(), 60), 2));
    p.setBrush(g);
    // The inset of 1 keeps the 2-wide pen, which is centred on the edge, from being clipped at the
    // image border.
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 12, 12);
    return image;
}

QImage demon()
{
    return icon(44, YArt::flame(), [](QPainter &p) {
        // The horns are two open subpaths started by moveTo, and the fill closes each one. They
        // are drawn before the face so the face covers their bases.
        QPainterPath horns;
        horns.moveTo(5, 9);
        horns.quadTo(3.5, 4, 5.5, 2.5);
        horns.quadTo(7, 6, 9, 7);
        horns.moveTo(19, 9);
        horns.quadTo(20.5, 4, 18.5, 2.5);
        horns.quadTo(17, 6, 15, 7);
        filled(p, horns, QColor(200, 30, 60));
        QPainterPath face;
        face.addEllipse(QRectF(4, 6, 16, 15.5));
        filled(p, face, QColor(235, 60, 90));
        p.setPen(QPen(YArt::light(), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 11.5), QPointF(10.5, 12.8));
        p.drawLine(QPointF(16, 11.5), QPointF(13.5, 12.8));
        QPainterPath grin;
        grin.moveTo(8.5, 16);
        grin.quadTo(12, 19.5, 15.5, 16);
        // The brush still holds the face colour from filled. Clearing it keeps the grin an open
        // stroke instead of a filled area between the curve and its chord.
        p.setBrush(Qt::NoBrush);
        p.drawPath(grin);
    });
}

// The star has ten points, 36 degrees apart, alternating between the outer and inner radius,
// starting at -90 degrees so the first outer point is straight up. For centre (12, 12.5), outer 7
// and inner 3: i=0 gives (12, 5.5), and i=1 gives about (13.76, 10.07).
QPainterPath starPath(QPointF centre, qreal outer, qreal inner)
{
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? inner : outer;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    return star;
}

QImage oceanStar()
{
    return icon(44, YArt::sky(), [](QPainter &p) {
        QPainterPath drop;
        drop.addEllipse(QRectF(2.5, 2.5, 19, 19));
        // The gradient is centred up and left of the 9.5-radius disc at (12, 12), so the highlight
        // sits off-centre.
        QRadialGradient sea(QPointF(9, 8), 14);
        sea.setColorAt(0, QColor(120, 220, 255));
        sea.setColorAt(1, QColor(0, 110, 220));
        p.setBrush(sea);
        p.setPen(QPen(QColor(0, 90, 190), 1.5));
        p.drawPath(drop);
        filled(p, starPath(QPointF(12, 12.5), 7, 3), YArt::gold());
    });
}

QImage hero()
{
    return icon(44, YArt::pink(), [](QPainter &p) {
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(20.5, 5.5);
        shield.quadTo(20.5, 16.5, 12, 21.5);
        shield.quadTo(3.5, 16.5, 3.5, 5.5);
        shield.closeSubpath();
        filled(p, shield, QColor(255, 70, 170));
        // The heart is two cubics from its bottom point (12, 16) up to the notch (12, 9.5) and
        // back. It is drawn with no pen, so it has no outline.
        QPainterPath heart;
        heart.moveTo(12, 16);
        heart.cubicTo(5.5, 11.5, 8, 6.5, 12, 9.5);
        heart.cubicTo(16, 6.5, 18.5, 11.5, 12, 16);
        p.setBrush(YArt::light());
        p.setPen(Qt::NoPen);
        p.drawPath(heart);
    });
}

QImage crown()
{
    return icon(44, YArt::gold(), [](QPainter &p) {
        // The crown's three points are at x 3, 12 and 21, with dips at x 8 and 16. The band sits
        // under the flat base at y 18.
        QPainterPath body;
        body.moveTo(3, 8);
        body.lineTo(8, 12.5);
        body.lineTo(12, 5);
        body.lineTo(16, 12.5);
        body.lineTo(21, 8);
        body.lineTo(19.5, 18);
        body.lineTo(4.5, 18);
        body.closeSubpath();
        filled(p, body, YArt::gold());
        QPainterPath band;
        band.addRoundedRect(QRectF(4.5, 18, 15, 3), 1, 1);
        filled(p, band, YArt::gold().darker(110));
        p.setPen(Qt::NoPen);
        p.setBrush(YArt::pink());
        p.drawEllipse(QPointF(12, 14.5), 1.6, 1.6);
        // The three sky dots sit 0.5 above the tips (3, 8), (21, 8) and (12, 5), so each one caps
        // a point.
        p.setBrush(YArt::sky());
        p.drawEllipse(QPointF(3, 7.5), 1.4, 1.4);
        p.drawEllipse(QPointF(21, 7.5), 1.4, 1.4);
        p.drawEllipse(QPointF(12, 4.5), 1.4, 1.4);
    });
}

// Round badges for the white option panel's add and remove actions.
QImage roundBadge(const QColor &fill, bool plus)
{
    return icon(40, YArt::light(), [fill, plus](QPainter &p) {
        // save and restore limit the no-pen setting and the fill to the disc. The bars after it
        // are stroked with whatever pen was in place before. Both bars are 9 long and centred on
        // (12, 12).
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.restore();
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        if (plus)
            p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
    });
}

// The jester's mask: the prank family's own sign.
void mask(QPainter &p, const QColor &fill, const QColor &eyes)
{
    // The face is stroked with the caller's pen and filled with fill. The eyes have no outline,
    // and the pen is left set to the smile's pen when the function returns.
    QPainterPath face;
    face.moveTo(3, 7);
    face.quadTo(12, 3, 21, 7);
    face.quadTo(21, 19, 12, 21);
    face.quadTo(3, 19, 3, 7);
    p.setBrush(fill);
    p.drawPath(face);
    p.setBrush(eyes);
    p.setPen(Qt::NoPen);
    QPainterPath left;
    left.moveTo(6, 10.5);
    left.quadTo(8.5, 8, 11, 10.5);
    left.quadTo(8.5, 12.5, 6, 10.5);
    QPainterPath right;
    right.moveTo(13, 10.5);
    right.quadTo(15.5, 8, 18, 10.5);
    right.quadTo(15.5, 12.5, 13, 10.5);
    p.drawPath(left);
    p.drawPath(right);
    QPainterPath smile;
    smile.moveTo(8.5, 15);
    smile.quadTo(12, 18.5, 15.5, 15);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(eyes, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(smile);
}

QImage prankMenuBackground()
{
    const int w = 720, h = 560;
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, YArt::dusk());
    g.setColorAt(1, YArt::night());
    // The pink border is 3 wide and inset by 2, so half of the stroke is not cut off at the image
    // edge.
    p.setPen(QPen(withAlpha(YArt::pink(), 150), 3));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, w - 4, h - 4), 20, 20);
    // A faint mask in the corner, under the title strip.
    p.save();
    // Translating, then scaling by 3, maps the mask's 3 to 21 span to pixels 37 to 91 across and
    // at most 81 down. The 1.2 pen becomes 3.6 wide. restore undoes the transform, the opacity and
    // the pen.
    p.translate(28, 18);
    p.scale(3.0, 3.0);
    p.setOpacity(0.9);
    p.setPen(QPen(YArt::gold(), 1.2));
    mask(p, withAlpha(YArt::pink(), 200), YArt::night());
    p.restore();
    // The glow is centred at (612, 56) with radius 360 and fades to fully transparent. It is laid
    // over the same rounded rectangle with no pen, so it stays inside the corners and tints the
    // border too.
    QRadialGradient spot(QPointF(w * 0.85, h * 0.1), w * 0.5);
    spot.setColorAt(0, withAlpha(YArt::blue(), 50));
    spot.setColorAt(1, withAlpha(YArt::blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(spot);
    p.drawRoundedRect(QRectF(2, 2, w - 4, h - 4), 20, 20);
    return image;
}

QImage confirmButton()
{
    const int w = 240, h = 72;
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0xFE, 0xE7, 0x38));
    g.setColorAt(1, QColor(255, 172, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // A radius of h/2 = 36 turns both ends into full semicircles.
    p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    p.setPen(QPen(YArt::night(), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With w/2 = 120 and h/2 = 36, the tick runs from (102, 36) down to (115, 49), then up to
    // (140, 23).
    p.drawLine(QPointF(w / 2.0 - 18, h / 2.0), QPointF(w / 2.0 - 5, h / 2.0 + 13));
    p.drawLine(QPointF(w / 2.0 - 5, h / 2.0 + 13), QPointF(w / 2.0 + 20, h / 2.0 - 13));
    return image;
}

// Each entry pairs an output file name with a function that returns the image. pager and
// roundBadge take arguments, so they are wrapped in lambdas that take none.
const YArt::Picture pictures[] = {
    {"ingots.png", ingot},
    {"live_ic_zs.png", diamond},
    {"live_ic_fy_qyy.png", [] { return pager(false); }},
    {"live_ic_fy_hyy.png", [] { return pager(true); }},
    {"live_bg_zgjs.png", counterBackground},
    {"emo.png", demon},
    {"heart.png", oceanStar},
    {"hero.png", hero},
    {"crown.png", crown},
    {"live_zgcd_ic_del.png", [] { return roundBadge(QColor(255, 59, 48), false); }},
    {"live_zgcd_ic_add.png", [] { return roundBadge(YArt::blue(), true); }},
    {"live_zgcd_bg.png", prankMenuBackground},
    {"live_zgcd_btn_close.png",
     [] {
         return icon(48, YArt::light(), [](QPainter &p) {
             // The faint disc is kept inside save and restore, so the two crossing strokes use the
             // pen that was set before the disc.
             p.save();
             p.setPen(Qt::NoPen);
             p.setBrush(withAlpha(YArt::light(), 40));
             p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
             p.restore();
             p.drawLine(QPointF(8, 8), QPointF(16, 16));
             p.drawLine(QPointF(16, 8), QPointF(8, 16));
         });
     }},
    {"live_zgcd_btn_qd.png", confirmButton},
};

} // namespace

int main(int argc, char *argv[])
{
    // main passes argc, argv, the tool's name and the table to YArt::writePictures, and returns
    // its result as the exit status.
    return YArt::writePictures(argc, argv, "YGiftPainter", pictures);
}
