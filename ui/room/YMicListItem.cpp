/*
 * A row widget for one microphone request. The constructor fills in the name and link type, and
 * shows the accept and refuse buttons only when offerButtons is set; those buttons forward the
 * stored user id and link type to YLiveMgr. setLinked turns the row into a countdown: it hides
 * both buttons and starts a one-second timer, and tick lowers the count to zero and then stops the
 * timer. setWaiting only relabels and disables the accept button.
 */
#include "YMicListItem.h"
#include "ui_YMicListItem.h"

#include "YLiveMgr.h"
#include "YRoomBadges.h"

#include <QPixmap>

YMicListItem::YMicListItem(const QString &userId, const QString &name, int linkType, bool offerButtons,
                           QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YMicListItem>())
    , m_userId(userId)
    , m_linkType(linkType)
    , m_offerButtons(offerButtons)
{
    m_ui->setupUi(this);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    m_ui->label_userName->setTextFormat(Qt::PlainText);
    // The name is elided to 100 px in a 12 px font. Plain text makes any markup in a nick name
    // show literally.
    m_ui->label_userName->setText(YRoomBadges::elided(name, font, 100));
    // A linkType of 1 chooses the voice text; every other value chooses the video text.
    m_ui->label_connType->setText(linkType == 1 ? tr("语音") : tr("视频"));
    m_ui->pushButton_accept->setVisible(offerButtons);
    m_ui->pushButton_reject->setVisible(offerButtons);
    m_ui->label_timer->hide();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &YMicListItem::tick);
    connect(m_ui->pushButton_accept, &QPushButton::clicked, this,
            [this] { YLiveMgr::instance()->acceptConnectMic(m_userId, m_linkType); });
    connect(m_ui->pushButton_reject, &QPushButton::clicked, this,
            [this] { YLiveMgr::instance()->refuseConnectMic(m_userId, m_linkType); });
}

YMicListItem::~YMicListItem() = default;

void YMicListItem::setLinked(int seconds)
{
    // Negative input is clamped to 0. With a zero count the label still shows, but the timer never
    // starts.
    m_seconds = qMax(0, seconds);
    m_ui->pushButton_accept->setText(tr("连接中"));
    m_ui->pushButton_accept->hide();
    m_ui->pushButton_reject->hide();
    m_ui->label_timer->setText(tr("剩余 %1s").arg(m_seconds));
    m_ui->label_timer->show();
    if (m_seconds > 0)
        m_timer.start();
}

void YMicListItem::setWaiting()
{
    m_ui->pushButton_accept->setText(tr("等待中"));
    m_ui->pushButton_accept->setEnabled(false);
}

void YMicListItem::setWaistcoat(const QString &picturePath)
{
    QPixmap picture;
    if (!picturePath.isEmpty() && picture.load(picturePath))
        m_ui->label_waistCoat->setPixmap(picture);
    else
        m_ui->label_waistCoat->clear();
    m_ui->label_waistCoat->show();
}

void YMicListItem::tick()
{
    // The clamp keeps the count from going negative. For example, 2 goes to 1 and then to 0, and
    // at 0 the timer stops.
    m_seconds = qMax(0, m_seconds - 1);
    m_ui->label_timer->setText(tr("剩余 %1s").arg(m_seconds));
    if (m_seconds == 0)
        m_timer.stop();
}
