// Draws the live window's compiled-in pictures: backgrounds, title-bar and
// bottom-bar icons, check-box switches, level stars. Run at build time:
// YChromePainter <output folder>.
#include "YArtStyle.h"
#include "YBackdrop.h"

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

// The ground is opaque, so RGB32 needs no alpha. The painter works through the image's device
// pixel ratio, so the same logical 1280 by 800 rectangle fills the double-size picture at density
// 2.
QImage liveBackground()
{
    QImage image = YArt::image(YBackdrop::windowSize(), QImage::Format_RGB32);
    QPainter p(&image);
    YBackdrop::paintWindow(p, QRect(QPoint(0, 0), YBackdrop::windowSize()));
    return image;
}

// The video area's ground; with the camera mark unless a card covers the middle.
QImage cameraBackground(bool withMark)
{
    QImage image = YArt::image(YBackdrop::cameraSize(), QImage::Format_RGB32);
    QPainter p(&image);
    YBackdrop::paintCamera(p, QPoint(0, 0), withMark);
    return image;
}

// Ten points alternate outer and inner radii 36 degrees apart, starting straight up at -90
// degrees; i = 1 is the inner point at -54 degrees.
QPainterPath star(QPointF c, qreal outer, qreal inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2) ? inner : outer;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Level stars sit on the pink badge: white for the first levels, gold above.
QImage levelStar(const QColor &fill)
{
    // Pen and brush share the fill colour, so the 1.5-unit round stroke softens the points and
    // makes the star slightly larger.
    return icon(24, fill, [fill](QPainter &p) {
        p.setBrush(fill);
        p.setPen(QPen(fill, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(star(QPointF(12, 12.6), 11, 4.8));
    });
}

QImage fire()
{
    return icon(32, YArt::flame(), [](QPainter &p) {
        QPainterPath outer;
        outer.moveTo(12, 2.5);
        outer.cubicTo(13, 7, 19, 9, 19, 15);
        outer.cubicTo(19, 19, 16, 21.5, 12, 21.5);
        outer.cubicTo(8, 21.5, 5, 19, 5, 15);
        outer.cubicTo(5, 11.5, 7.5, 10, 8.5, 7.5);
        outer.cubicTo(9.5, 10, 10.5, 10.5, 11, 11);
        outer.cubicTo(12, 8.5, 12.5, 5.5, 12, 2.5);
        // The flame has no outline; its gradient runs from pink at grid y 2 to flame at y 22, and
        // the gold core is painted over it.
        p.setPen(Qt::NoPen);
        QLinearGradient g(0, 2, 0, 22);
        g.setColorAt(0, YArt::pink());
        g.setColorAt(1, YArt::flame());
        p.setBrush(g);
        p.drawPath(outer);
        p.setBrush(YArt::gold());
        p.drawEllipse(QPointF(12, 17), 2.8, 3.4);
    });
}

// A head circle of radius 3.5 * scale over a shoulder curve ending at top + 16 * scale; with scale
// 0.8 and top 6 the head's centre is at y 8.8.
void person(QPainter &p, qreal cx, qreal top, qreal scale)
{
    p.drawEllipse(QPointF(cx, top + 3.5 * scale), 3.5 * scale, 3.5 * scale);
    QPainterPath body;
    body.moveTo(cx - 6.5 * scale, top + 16 * scale);
    body.cubicTo(cx - 6.5 * scale, top + 10 * scale, cx + 6.5 * scale, top + 10 * scale, cx + 6.5 * scale,
                 top + 16 * scale);
    p.drawPath(body);
}

void microphone(QPainter &p)
{
    p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
    QPainterPath cup;
    cup.moveTo(5.5, 11);
    cup.cubicTo(5.5, 19, 18.5, 19, 18.5, 11);
    p.drawPath(cup);
    p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
    p.drawLine(QPointF(8.5, 21), QPointF(15.5, 21));
}

void speaker(QPainter &p)
{
    QPainterPath body;
    body.moveTo(3, 9);
    body.lineTo(7, 9);
    body.lineTo(12, 4.5);
    body.lineTo(12, 19.5);
    body.lineTo(7, 15);
    body.lineTo(3, 15);
    body.closeSubpath();
    p.drawPath(body);
}

void waves(QPainter &p)
{
    // drawArc angles are in sixteenths of a degree: start -60, span 120 gives the right-facing arc
    // from -60 to +60 degrees.
    p.drawArc(QRectF(11, 8, 6, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(11, 4.5, 10, 15), -60 * 16, 120 * 16);
}

// "Off" icons: the same drawing, dimmed, crossed by a slash.
QImage closed(int pixels, const Draw &draw)
{
    // The drawing is done in muted first, so the pink slash is painted on top of it.
    return icon(pixels, YArt::muted(), [draw](QPainter &p) {
        draw(p);
        p.setPen(QPen(YArt::pink(), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
    });
}

void soundCatch(QPainter &p)
{
    // A speaker whose sound is led into a circle: the system's sound captured.
    p.drawEllipse(QPointF(12, 12), 9, 9);
    // Moves the origin to the circle's centre, shrinks to 55%, then shifts so the speaker
    // drawing's point (10, 12) lands on (12, 12).
    p.save();
    p.translate(12, 12);
    p.scale(0.55, 0.55);
    p.translate(-10, -12);
    speaker(p);
    waves(p);
    p.restore();
}

void gear(QPainter &p)
{
    p.drawEllipse(QPointF(12, 12), 3, 3);
    QPainterPath teeth;
    // Eight teeth 45 degrees apart, each a radial stroke from the rim at 6.5 out to 9.5.
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        teeth.moveTo(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a));
        teeth.lineTo(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a));
    }
    p.drawPath(teeth);
    p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
}

void cross(QPainter &p, qreal inset)
{
    // With inset 7.5 the strokes run from (7.5, 7.5) to (16.5, 16.5) and from (16.5, 7.5) to (7.5,
    // 16.5).
    p.drawLine(QPointF(inset, inset), QPointF(24 - inset, 24 - inset));
    p.drawLine(QPointF(24 - inset, inset), QPointF(inset, 24 - inset));
}

QImage toggle(bool on)
{
    // The 50 by 26 track is a pill with corner radius 12. The 20-unit knob sits at x 26 when on
    // (50 - 26 + 2) and at x 3 when off; a 30-alpha copy 0.8 units lower is drawn first as its
    // shadow.
    const int w = 50, h = 26;
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? YArt::blue() : QColor(214, 214, 220));
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), (h - 2) / 2.0, (h - 2) / 2.0);
    p.setBrush(QColor(0, 0, 0, 30));
    const qreal knobX = on ? w - h + 2.0 : 3.0;
    p.drawEllipse(QRectF(knobX, 3.8, h - 6, h - 6));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(knobX, 3, h - 6, h - 6));
    return image;
}

// writePictures calls each make again at every density; the name is the file name, given "@2x" at
// density 2.
const YArt::Picture pictures[] = {
    {"live_bg.png", liveBackground},
    {"cameraBackground.png", [] { return cameraBackground(true); }},
    {"cameraBackgroundBare.png", [] { return cameraBackground(false); }},
    {"masterLevel1.png", [] { return levelStar(YArt::light()); }},
    {"masterLevel2.png", [] { return levelStar(YArt::gold()); }},
    {"fire.png", fire},
    {"id.png",
     [] {
         return icon(36, YArt::light(), [](QPainter &p) {
             p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2.5, 2.5);
             p.drawEllipse(QPointF(8, 11), 2, 2);
             p.drawLine(QPointF(5.5, 16), QPointF(10.5, 16));
             p.drawLine(QPointF(13.5, 10), QPointF(18.5, 10));
             p.drawLine(QPointF(13.5, 14), QPointF(17, 14));
         });
     }},
    {"members.png",
     [] {
         return icon(32, YArt::light(), [](QPainter &p) {
             person(p, 9, 4, 1.0);
             // The second figure is smaller, lower and further right, and at 60% opacity reads as
             // standing behind.
             p.setOpacity(0.6);
             person(p, 17, 6, 0.8);
         });
     }},
    {"liveList.png",
     [] {
         return icon(32, YArt::light(), [](QPainter &p) {
             for (int i = 0; i < 3; ++i) {
                 p.drawEllipse(QPointF(5, 6.5 + i * 5.5), 1, 1);
                 p.drawLine(QPointF(9, 6.5 + i * 5.5), QPointF(20, 6.5 + i * 5.5));
             }
         });
     }},
    {"micList.png",
     [] {
         return icon(32, YArt::light(), [](QPainter &p) {
             // The scale is about the grid's origin, so the microphone shrinks toward the
             // top-left, leaving x 16 to 21 free for the three lines.
             p.save();
             p.scale(0.8, 0.8);
             microphone(p);
             p.restore();
             p.drawLine(QPointF(16, 6), QPointF(21, 6));
             p.drawLine(QPointF(16, 11), QPointF(21, 11));
             p.drawLine(QPointF(16, 16), QPointF(21, 16));
         });
     }},
    {"sound.png", [] { return icon(25, YArt::light(), [](QPainter &p) {
                                 speaker(p);
                                 waves(p);
                             }); }},
    {"microphone.png", [] { return icon(25, YArt::light(), microphone); }},
    {"microphone_closed.png", [] { return closed(25, microphone); }},
    {"soundCatch.png", [] { return icon(25, YArt::light(), soundCatch); }},
    {"soundCatch_Closed.png", [] { return closed(25, soundCatch); }},
    {"live_ic_setting.png", [] { return icon(34, YArt::light(), gear); }},
    {"panel_min.png",
     [] { return icon(24, YArt::light(), [](QPainter &p) { p.drawLine(QPointF(7, 12), QPointF(17, 12)); }); }},
    {"panel_max.png",
     [] {
         return icon(24, YArt::light(), [](QPainter &p) { p.drawRoundedRect(QRectF(7, 7, 10, 10), 1.5, 1.5); });
     }},
    {"panel_close.png", [] { return icon(24, YArt::light(), [](QPainter &p) { cross(p, 7.5); }); }},
    {"close.png", [] { return icon(30, YArt::light(), [](QPainter &p) { cross(p, 7.5); }); }},
    {"ic_close.png", [] { return icon(22, YArt::ink(), [](QPainter &p) { cross(p, 6.5); }); }},
    {"live_kb_ic_back.png",
     [] {
         return icon(24, YArt::ink(), [](QPainter &p) {
             p.drawLine(QPointF(15, 5), QPointF(8, 12));
             p.drawLine(QPointF(8, 12), QPointF(15, 19));
         });
     }},
    {"live_setting_ic_kai.png", [] { return toggle(true); }},
    {"live_setting_ic_guan.png", [] { return toggle(false); }},
};

} // namespace

int main(int argc, char *argv[])
{
    // Returns 2 for a wrong argument count and 1 when the folder or a picture cannot be written.
    return YArt::writePictures(argc, argv, "YChromePainter", pictures);
}
