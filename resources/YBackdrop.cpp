/*
 * Paints the live window's grounds with QPainter instead of loading stored pictures. paintWindow
 * draws the window ground in a fixed 1280 by 800 design space and scales it onto any target
 * rectangle; paintCamera draws the 700 by 393 video ground unscaled at a given corner, optionally
 * with a faint camera outline at its centre. Both save and restore the painter, so callers keep
 * their own transform, pen and brush.
 */
#include "YBackdrop.h"

#include "YArtStyle.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRect>

namespace {

// The gradient fades from color at the centre to the same color with zero alpha at the radius, so
// the disc's edge melts into the ground; color is a copy, so the alpha change stays local.
void glow(QPainter &p, QPointF centre, qreal radius, QColor color)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0, color);
    color.setAlpha(0);
    g.setColorAt(1, color);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

QPainterPath cameraShape()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(3, 7, 13, 10), 2, 2);
    body.moveTo(16, 10.5);
    body.lineTo(21, 7.5);
    body.lineTo(21, 16.5);
    body.lineTo(16, 13.5);
    return body;
}

} // namespace

namespace YBackdrop {

QSize windowSize()
{
    return QSize(1280, 800);
}

void paintWindow(QPainter &p, const QRect &target)
{
    const int w = windowSize().width(), h = windowSize().height();
    p.save();
    p.translate(target.topLeft());
    // A 640 by 400 target gives a scale of 0.5 on both axes; unequal ratios stretch the design.
    p.scale(qreal(target.width()) / w, qreal(target.height()) / h);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(0, 0, 0, h);
    base.setColorAt(0, YArt::dusk().darker(130));
    base.setColorAt(1, YArt::night());
    p.fillRect(QRect(0, 0, w, h), base);
    QColor pinkGlow = YArt::pink();
    pinkGlow.setAlpha(46);
    QColor blueGlow = YArt::blue();
    blueGlow.setAlpha(40);
    glow(p, QPointF(w * 0.12, h * 0.08), w * 0.45, pinkGlow);
    glow(p, QPointF(w * 0.92, h * 0.95), w * 0.5, blueGlow);
    p.restore();
}

QSize cameraSize()
{
    return QSize(700, 393);
}

void paintCamera(QPainter &p, const QPoint &topLeft, bool withMark)
{
    const int w = cameraSize().width(), h = cameraSize().height();
    p.save();
    p.translate(topLeft);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(w / 2.0, h / 2.0), w * 0.6);
    g.setColorAt(0, YArt::panel());
    g.setColorAt(1, YArt::night().darker(150));
    p.fillRect(QRect(0, 0, w, h), g);
    if (withMark) {
        // Centres the 72-pixel mark: (350 - 36, 196.5 - 36) = (314, 160.5). beginIcon then scales
        // the 24-unit grid by 3.
        p.translate(w / 2.0 - 36, h / 2.0 - 36);
        QColor mark = YArt::light();
        mark.setAlpha(60);
        YArt::beginIcon(p, 72, mark);
        // Replaces beginIcon's 2-unit stroke with a 1.2-unit one, 3.6 pixels after scaling.
        p.setPen(QPen(mark, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(cameraShape());
    }
    p.restore();
}

} // namespace YBackdrop
