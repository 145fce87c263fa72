#pragma once

#include <QString>

class QPixmap;
class QPushButton;
class QRadioButton;
class QWidget;

// The buttons of the gift panel's pages, shaped alike wherever they are made.
namespace YGiftButtons {

// "diamond", "ingot" or "bag": which popup a gift button opens.
QString modeOfType(int giftType);
// 60 x 60, the picture scaled into it; the properties say what it sends.
QRadioButton *makeGiftButton(const QString &giftId, const QString &giftName, const QString &mode,
                             const QPixmap &picture, QWidget *parent = nullptr);
// A bag button also shows how many of the gift the bag holds.
QRadioButton *makeBagButton(const QString &giftId, const QString &giftName, int count, const QPixmap &picture,
                            QWidget *parent = nullptr);
QPushButton *makeStampButton(const QString &stampId, const QString &stampName, QWidget *parent = nullptr);

} // namespace YGiftButtons
