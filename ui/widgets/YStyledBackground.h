#pragma once

class QWidget;

// Plain QWidget subclasses draw no style-sheet background of their own;
// this paints it the way QWidget itself would with WA_StyledBackground.
void yPaintStyledBackground(QWidget *widget);
