#include "YConnMicUserAvatars.h"
#include "ui_YConnMicUserAvatars.h"

#include "YGlobalConfig.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {

// The seat tag's picture leaves its caption to us, so the caption follows the
// language; a longer word gets a smaller font rather than running out.
QPixmap seatTag(const QString &picture, const QString &caption)
{
    QImage image(picture);
    if (image.isNull())
        return QPixmap();
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF room(32, 0, image.width() - 38, image.height());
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
    m_ui->setupUi(this);
    m_ui->label_hostIcon->setPixmap(seatTag(QStringLiteral(":/live_ic_lm_zcr.png"), tr("主持人")));
    m_ui->label_micConnIcon->setPixmap(seatTag(QStringLiteral(":/live_ic_lm_lmgz.png"), tr("连麦观众")));
    setWindowFlags(windowFlags() | Qt::SubWindow | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_ui->label_hostAvatar->hide();
    m_ui->label_micConnAvatar->hide();
    m_ui->label_hostAvatar->installEventFilter(this);
}

YConnMicUserAvatars::~YConnMicUserAvatars() = default;

QPixmap YConnMicUserAvatars::roundAvatar(const QString &picturePath)
{
    QPixmap picture;
    if (picturePath.isEmpty() || !picture.load(picturePath))
        return QPixmap();
    QPixmap avatar = picture.scaled(100, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The mask picture is opaque: its black pixels are the part that shows.
    QImage mask;
    if (mask.load(YGlobalConfig::instance()->value(QStringLiteral("logoCircleMask"))))
        avatar.setMask(QBitmap::fromImage(
            mask.scaled(100, 100, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_Mono)));
    return avatar;
}

void YConnMicUserAvatars::setHostAvatar(const QString &picturePath)
{
    m_ui->label_hostAvatar->setPixmap(roundAvatar(picturePath));
    m_ui->label_hostAvatar->show();
    adjustSoon();
}

void YConnMicUserAvatars::showEmptyHostSeat()
{
    m_ui->label_hostAvatar->clear();
    m_ui->label_hostAvatar->show();
    adjustSoon();
}

void YConnMicUserAvatars::hideHostAvatar()
{
    m_ui->label_hostAvatar->hide();
    adjustSoon();
}

void YConnMicUserAvatars::setMicConnAvatar(const QString &picturePath)
{
    m_ui->label_micConnAvatar->setPixmap(roundAvatar(picturePath));
    m_ui->label_micConnAvatar->show();
    adjustSoon();
}

void YConnMicUserAvatars::hideMicConnAvatar()
{
    m_ui->label_micConnAvatar->hide();
    adjustSoon();
}

void YConnMicUserAvatars::hideAll()
{
    m_ui->label_hostAvatar->hide();
    m_ui->label_micConnAvatar->hide();
    adjustSoon();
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
