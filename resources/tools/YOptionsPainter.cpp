// Draws the pictures of the open-live and end-of-live panels: the preview eye
// of the notify bar and the emblem of the summary. Run at build time:
// YOptionsPainter <output folder>.
#include "YArtStyle.h"

#include <QDir>
#include <QImage>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

using YArt::icon;

// An open eye: only the user sees the preview.
QImage previewEye()
{
    return icon(16, YArt::light(), [](QPainter &p) {
        QPainterPath lid;
        lid.moveTo(2.5, 12);
        lid.quadTo(12, 2.5, 21.5, 12);
        lid.quadTo(12, 21.5, 2.5, 12);
        p.drawPath(lid);
        p.setBrush(YArt::light());
        p.drawEllipse(QPointF(12, 12), 3, 3);
    });
}

// A camera in a ring, its lens stopped: the live period is over.
QImage liveOver()
{
    return icon(40, YArt::light(), [](QPainter &p) {
        p.setPen(QPen(YArt::light(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawEllipse(QPointF(12, 12), 10.6, 10.6);
        QPainterPath body;
        body.addRoundedRect(QRectF(6, 8.5, 8.5, 7), 1.5, 1.5);
        body.moveTo(14.5, 11);
        body.lineTo(18, 9);
        body.lineTo(18, 15);
        body.lineTo(14.5, 13);
        p.drawPath(body);
        QColor stop = YArt::light();
        p.setPen(Qt::NoPen);
        p.setBrush(stop);
        p.drawRect(QRectF(8.8, 10.8, 2.8, 2.4));
    });
}

const YArt::Picture pictures[] = {
    {"options_preview.png", previewEye},
    {"options_live_over.png", liveOver},
};

} // namespace

int main(int argc, char *argv[])
{
    return YArt::writePictures(argc, argv, "YOptionsPainter", pictures);
}
