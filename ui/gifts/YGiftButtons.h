#pragma once

#include <QRadioButton>
#include <QString>

class QAbstractButton;
class QLabel;
class QPixmap;
class QPushButton;
class QWidget;

// A gift or bag button with its picture in a label of its own.
class YGiftButton final : public QRadioButton
{
public:
    explicit YGiftButton(QWidget *parent = nullptr);
    QLabel *picture() const { return m_picture; }

private:
    QLabel *m_picture;
};

// The buttons of the gift panel's pages, shaped alike wherever they are made.
namespace YGiftButtons {

// "diamond", "ingot" or "bag": which popup a gift button opens.
QString modeOfType(int giftType);
// 60 x 60, the picture (or the placeholder) scaled into it; the properties say what
// it sends.
QRadioButton *makeGiftButton(const QString &giftId, const QString &giftName, const QString &mode,
                             const QPixmap &picture, QWidget *parent = nullptr);
// A bag button also shows how many of the gift the bag holds.
QRadioButton *makeBagButton(const QString &giftId, const QString &giftName, int count, const QPixmap &picture,
                            QWidget *parent = nullptr);
// Puts a picture on a gift or bag button; a null picture shows the placeholder.
void setPicture(QAbstractButton *button, const QPixmap &picture);
// What a gift shows while its picture is on the way or when none can be had: the
// gift stays offered either way.
QPixmap placeholder();
QPushButton *makeStampButton(const QString &stampId, const QString &stampName, QWidget *parent = nullptr);

} // namespace YGiftButtons
