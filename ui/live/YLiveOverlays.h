#pragma once

#include <QPoint>
#include <QSize>
#include <QVector>

class QWidget;

// Where the window's panels, buttons and floating widgets sit over its video
// area. The positions are plain arithmetic on sizes (halves truncate toward
// zero); place() applies them to the widgets that are set.
struct YLiveOverlays
{
    QWidget *window = nullptr;
    QWidget *container = nullptr; // the video area
    QVector<QWidget *> windowPanels;
    QWidget *openButton = nullptr;
    QWidget *closeButton = nullptr;
    QWidget *summary = nullptr;
    QWidget *notifyBar = nullptr;
    QWidget *auxRender = nullptr;
    QWidget *avatars = nullptr;     // top level
    QWidget *publicMsg = nullptr;
    QWidget *prankButton = nullptr; // child of publicMsg
    QWidget *prankCounter = nullptr; // top level

    void place() const;

    // Centred across, `gap` above the bottom edge.
    static QPoint bottomCentre(QSize outer, QSize inner, int gap);
    // `gap` from the right edge, `top` from the top.
    static QPoint topRight(QSize outer, QSize inner, int gap, int top);
    // `gap` from the right and the bottom edge.
    static QPoint bottomRight(QSize outer, QSize inner, int gap);
    static QPoint centred(QSize outer, QSize inner);
    // The prank button sits in the feed's lower right corner.
    static QPoint prankButtonPos(QSize publicMsg);
};
