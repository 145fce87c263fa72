#pragma once

// The live window's two large grounds, drawn where they are shown: decoding
// them from pictures at sign-in cost more than drawing them (two fresh
// megabyte-sized buffers and a PNG inflate). The build draws the same
// pictures from this code for the tools that still want files.

#include <QSize>

class QPainter;
class QPoint;
class QRect;

namespace YBackdrop {

// The window's ground is designed at this size and stretched to the window.
QSize windowSize();
// Fills `target` with the window's ground, stretched as a picture of
// windowSize() would be.
void paintWindow(QPainter &painter, const QRect &target);

// The video area's ground is this size, drawn unscaled.
QSize cameraSize();
// Draws the video area's ground with its top-left corner at `topLeft`; with
// the quiet camera mark in the middle unless `withMark` is false.
void paintCamera(QPainter &painter, const QPoint &topLeft, bool withMark);

} // namespace YBackdrop
