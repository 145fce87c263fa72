#pragma once

// The one palette and line style of every picture the build draws, shared by
// the chrome painter (compiled-in pictures) and the skin painter.

#include <QColor>
#include <QPainter>
#include <QPen>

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

} // namespace YArt
