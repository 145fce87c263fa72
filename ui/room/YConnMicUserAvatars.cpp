#include "YConnMicUserAvatars.h"
#include "ui_YConnMicUserAvatars.h"

#include "YGlobalConfig.h"

#include <QBitmap>
#include <QEvent>
#include <QPixmap>
#include <QTimer>

YConnMicUserAvatars::YConnMicUserAvatars(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YConnMicUserAvatars>())
{
    m_ui->setupUi(this);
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
    QPixmap mask;
    if (mask.load(YGlobalConfig::instance()->value(QStringLiteral("logoCircleMask"))))
        avatar.setMask(mask.scaled(100, 100, Qt::IgnoreAspectRatio, Qt::FastTransformation).mask());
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
