/*
 * Builds the gift panel's buttons. Gift and bag buttons are YGiftButton radio buttons carrying
 * giftId, giftName and sendGiftMode properties. Each has a 44 x 44 picture label that setPicture
 * fills or gives the shared placeholder. Stamp buttons are plain push buttons carrying stampId and
 * stampName.
 */
#include "YGiftButtons.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>

YGiftButton::YGiftButton(QWidget *parent)
    : QRadioButton(parent)
    , m_picture(new QLabel(this))
{
    m_picture->setObjectName(QStringLiteral("label_giftPicture"));
    // At (8, 8) the 44 x 44 label sits centred in the 60 x 60 button: 8 + 44 + 8 = 60.
    m_picture->setGeometry(8, 8, 44, 44);
    m_picture->setAlignment(Qt::AlignCenter);
    // Clicks pass through the label to the radio button.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
}

namespace YGiftButtons {

QString modeOfType(int giftType)
{
    // Type 3 is paid in ingots; every other type is paid in diamonds.
    return giftType == 3 ? QStringLiteral("ingot") : QStringLiteral("diamond");
}

QRadioButton *makeGiftButton(const QString &giftId, const QString &giftName, const QString &mode,
                             const QPixmap &picture, QWidget *parent)
{
    auto *button = new YGiftButton(parent);
    button->setFixedSize(60, 60);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(giftName);
    // The zero-sized indicator hides the radio circle, so the checked state shows only as a
    // brighter background.
    button->setStyleSheet(QStringLiteral(
        "QRadioButton { background-color: rgba(255, 255, 255, 20%); border-radius: 2px; }"
        "QRadioButton:checked { background-color: rgba(255, 255, 255, 50%); }"
        "QRadioButton::indicator { width: 0px; height: 0px; }"));
    // These properties are read back when the button is clicked to learn what to send.
    button->setProperty("giftId", giftId);
    button->setProperty("giftName", giftName);
    button->setProperty("sendGiftMode", mode);
    setPicture(button, picture);
    return button;
}

void setPicture(QAbstractButton *button, const QPixmap &picture)
{
    auto *gift = dynamic_cast<YGiftButton *>(button);
    // Only YGiftButton has a picture label; any other button is left as it is.
    if (!gift)
        return;
    // Scales the picture to fit 44 x 44 while keeping its aspect ratio, so an 88 x 44 picture
    // becomes 44 x 22.
    gift->picture()->setPixmap(picture.isNull() ? placeholder()
                                      : picture.scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap placeholder()
{
    // A faint parcel with its ribbon, in the buttons' own white. Kept as an image:
    // a static pixmap would outlive the application.
    static const QImage picture = [] {
        QImage image(44, 44, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 110), 2));
        p.setBrush(QColor(255, 255, 255, 30));
        p.drawRoundedRect(QRectF(9, 17, 26, 20), 3, 3);
        p.drawRoundedRect(QRectF(7, 11, 30, 7), 2, 2);
        p.drawLine(QPointF(22, 11), QPointF(22, 37));
        p.drawEllipse(QRectF(15, 5, 7, 6));
        p.drawEllipse(QRectF(22, 5, 7, 6));
        p.end();
        return image;
    }();
    return QPixmap::fromImage(picture);
}

QRadioButton *makeBagButton(const QString &giftId, const QString &giftName, int count, const QPixmap &picture,
                            QWidget *parent)
{
    QRadioButton *button = makeGiftButton(giftId, giftName, QStringLiteral("bag"), picture, parent);
    // The count is a child label at (30, 46), sized to its text.
    auto *number = new QLabel(QString::number(count), button);
    number->setObjectName(QStringLiteral("label_giftNumber"));
    number->setStyleSheet(QStringLiteral("color: white; font-size: 10px; background: transparent;"));
    number->move(30, 46);
    number->adjustSize();
    // Lets clicks on the number reach the button.
    number->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

QPushButton *makeStampButton(const QString &stampId, const QString &stampName, QWidget *parent)
{
    auto *button = new QPushButton(stampName, parent);
    button->setFixedSize(70, 24);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-size: 12px; background-color: rgba(255, 255, 255, 6%);"
        " border-radius: 2px; border: 1px solid rgba(255, 255, 255, 10%); }"
        "QPushButton:hover { background-color: rgba(255, 255, 255, 14%); }"));
    button->setProperty("stampId", stampId);
    button->setProperty("stampName", stampName);
    return button;
}

} // namespace YGiftButtons
