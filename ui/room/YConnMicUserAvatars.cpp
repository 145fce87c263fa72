#include "YConnMicUserAvatars.h"
#include "ui_YConnMicUserAvatars.h"

#include "YGlobalConfig.h"
#include "YPicture.h"
#include "YPictureGuard.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTimer>

namespace {

// The seat tag's picture leaves its caption to us, so the caption follows the
// language; a longer word gets a smaller font rather than running out.
QPixmap seatTag(const QString &picture, const QString &caption)
{
    QImage image = yPicture(picture).toImage();
    if (image.isNull())
        return QPixmap();
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    // In the picture's own pixels, also when it is the "@2x" drawing.
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    const QRectF room(32, 0, size.width() - 38, size.height());
    QFont font;
    font.setBold(true);
    for (int pixels = 18; pixels >= 10; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetricsF(font).horizontalAdvance(caption) <= room.width())
            break;
    }
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(room, Qt::AlignCenter, caption);
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace

YConnMicUserAvatars::YConnMicUserAvatars(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YConnMicUserAvatars>())
{
    setWindowFlags(windowFlags() | Qt::SubWindow | Qt::FramelessWindowHint);
    m_ui->setupUi(this);
    m_ui->label_hostIcon->setPixmap(seatTag(QStringLiteral(":/live_ic_lm_zcr.png"), tr("主持人")));
    m_ui->label_micConnIcon->setPixmap(seatTag(QStringLiteral(":/live_ic_lm_lmgz.png"), tr("连麦观众")));
    setAttribute(Qt::WA_TranslucentBackground);
    hideAll();
    m_ui->label_hostAvatar->installEventFilter(this);
}

YConnMicUserAvatars::~YConnMicUserAvatars() = default;

QPixmap YConnMicUserAvatars::roundAvatar(const QString &picturePath)
{
    // Through the guard: the path may name a downloaded file.
    const YPictureGuard::Result checked = YPictureGuard::decodeFile(picturePath);
    if (!checked.accepted())
        return QPixmap();
    QPixmap avatar = QPixmap::fromImage(checked.image).scaled(100, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The mask picture is opaque: its black pixels are the part that shows.
    QImage mask;
    if (mask.load(YGlobalConfig::instance()->value(QStringLiteral("logoCircleMask"))))
        avatar.setMask(QBitmap::fromImage(
            mask.scaled(100, 100, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_Mono)));
    return avatar;
}

void YConnMicUserAvatars::setHostAvatar(const QString &picturePath)
{
    setEmptySeatLook(false);
    m_ui->label_hostAvatar->setPixmap(roundAvatar(picturePath));
    m_ui->label_hostAvatar->setToolTip(QString());
    setSeatVisible(m_ui->label_hostAvatar, m_ui->label_hostIcon, true);
}

void YConnMicUserAvatars::showEmptyHostSeat()
{
    // A free seat says so, and that pressing it takes the seat: a blank disc
    // read as a picture that failed to load.
    setEmptySeatLook(true);
    m_ui->label_hostAvatar->setPixmap(yPicture(QStringLiteral(":/live_ic_lm_empty.png")));
    m_ui->label_hostAvatar->setToolTip(tr("主持位空闲，点击上麦"));
    setSeatVisible(m_ui->label_hostAvatar, m_ui->label_hostIcon, true);
}

void YConnMicUserAvatars::hideHostAvatar()
{
    setSeatVisible(m_ui->label_hostAvatar, m_ui->label_hostIcon, false);
}

void YConnMicUserAvatars::setMicConnAvatar(const QString &picturePath)
{
    m_ui->label_micConnAvatar->setPixmap(roundAvatar(picturePath));
    setSeatVisible(m_ui->label_micConnAvatar, m_ui->label_micConnIcon, true);
}

void YConnMicUserAvatars::hideMicConnAvatar()
{
    setSeatVisible(m_ui->label_micConnAvatar, m_ui->label_micConnIcon, false);
}

void YConnMicUserAvatars::hideAll()
{
    hideHostAvatar();
    hideMicConnAvatar();
}

bool YConnMicUserAvatars::isEmptyHostSeat() const
{
    return m_ui->label_hostAvatar->property("emptySeat").toBool();
}

// A seat's tag goes with its avatar: a tag under nobody names a seat not there.
void YConnMicUserAvatars::setSeatVisible(QWidget *avatar, QWidget *tag, bool visible)
{
    avatar->setVisible(visible);
    tag->setVisible(visible);
    adjustSoon();
}

void YConnMicUserAvatars::setEmptySeatLook(bool empty)
{
    QWidget *seat = m_ui->label_hostAvatar;
    if (seat->property("emptySeat").toBool() == empty)
        return;
    seat->setProperty("emptySeat", empty);
    // The style sheet reads the property when the widget is polished.
    seat->style()->unpolish(seat);
    seat->style()->polish(seat);
    seat->update();
}

bool YConnMicUserAvatars::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->label_hostAvatar && event->type() == QEvent::MouseButtonPress) {
        emit sigHosterAvaterClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void YConnMicUserAvatars::adjustSoon()
{
    // The labels' new visibility reaches the layout on the next turn.
    QTimer::singleShot(10, this, [this] { adjustSize(); });
}
