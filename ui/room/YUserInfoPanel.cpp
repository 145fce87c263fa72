/*
 * A frameless member card that setUserInfo fills from one YUserInfo: name, avatar, level, VIP
 * mark, id or cute number, fun level, stamp and fan count. The code reads the raw pointer, while
 * the shared keep-alive pointer stored beside it holds the user for the card's life. The avatar
 * and the cute-number icon arrive later through callbacks. Both buttons choose the shown user as
 * receiver and close the card.
 */
#include "YUserInfoPanel.h"
#include "ui_YUserInfoPanel.h"

#include "YConnMicUserAvatars.h"
#include "YCuteNumberMgr.h"
#include "YLiveMgr.h"
#include "YPromiseFailureLog.h"
#include "YPicture.h"
#include "YPictureGuard.h"
#include "YRoomBadges.h"
#include "YUserInfo.h"
#include "YUserStampMgr.h"

#include <QPixmap>
#include <QPointer>

YUserInfoPanel::YUserInfoPanel(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::YUserInfoPanel>())
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    // A card left open must not keep the program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    ui->setupUi(this);
    // Plain text makes any markup in a nick name or stamp sender's name show literally.
    ui->label_userNickName->setTextFormat(Qt::PlainText);
    ui->label_stampSender->setTextFormat(Qt::PlainText);
    connect(ui->pushButton_close, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pushButton_sendGift, &QPushButton::clicked, this, &YUserInfoPanel::chooseAsReceiver);
    connect(ui->pushButton_sendStamp, &QPushButton::clicked, this, &YUserInfoPanel::chooseAsReceiver);
    ui->widget_container->setFollowed(this);
}

YUserInfoPanel::~YUserInfoPanel() = default;

void YUserInfoPanel::chooseAsReceiver()
{
    // With no user set, either button only closes the card.
    if (user)
        YLiveMgr::instance()->addReceiver(user->userId());
    close();
}

void YUserInfoPanel::setUserInfo(YUserInfo *userInfo, QSharedPointer<YUserInfo> keepAlive)
{
    user = userInfo;
    userKeepAlive = std::move(keepAlive);
    // A null user still replaces the stored pointers, but leaves every label as an earlier call
    // set it.
    if (!user)
        return;
    ui->label_userNickName->setText(YRoomBadges::shownName(user->nikeName()));

    // The logo promise may resolve after the card has been deleted. The QPointer turns that late
    // callback into a no-op instead of a use of a dead widget.
    QPointer<YUserInfoPanel> self(this);
    ignoreFailure(user->getLogo().then([self](const QString &path) {
        if (!self)
            return;
        const QPixmap avatar = YConnMicUserAvatars::roundAvatar(path);
        if (!avatar.isNull())
            self->ui->label_logo->setPixmap(avatar);
    }),
                  "the card keeps its default picture");

    ui->label_levels->setPixmap(yPicture(QStringLiteral(":/levels/levels/%1.png").arg(user->level())));
    ui->label_vip->setVisible(user->vipLevel() >= 1);

    YCuteNumberMgr *cute = YCuteNumberMgr::instance();
    const QString userId = user->userId();
    if (cute->hasCuteNumber(userId)) {
        const YCuteNumberInfo number = cute->cuteNumber(userId);
        ui->label_id->setText(number.cutenumber);
        // The icon is a downloaded file: checked and decoded off the window's thread.
        ui->label_cuteNumber->clear();
        YPictureGuard::checkCacheFileLater(this, cute->cuteIcon(number.cutetypeid).localPath,
                                           [this](const YPictureGuard::Result &result) {
                                               if (result.accepted())
                                                   ui->label_cuteNumber->setPixmap(QPixmap::fromImage(result.image));
                                           });
        ui->label_cuteNumber->show();
    } else {
        ui->label_id->setText(userId);
        ui->label_cuteNumber->hide();
    }

    if (user->funLevel() < 1) {
        ui->widget_funLevel->hide();
    } else {
        ui->widget_funLevel->show();
        ui->label_funLevel->setText(QStringLiteral("LV%1").arg(user->funLevel()));
        ui->label_funLevelIcon->setPixmap(yPicture(QStringLiteral(":/levels/funLevel/%1.png").arg(user->funLevel())));
    }

    if (user->stampId() < 1) {
        ui->label_stamp->hide();
        ui->widget_stampBox->hide();
    } else {
        ui->label_stamp->show();
        ui->widget_stampBox->show();
        ui->label_stamp->setText(YUserStampMgr::instance()->stampName(user->stampId()));
        // stampOverTime is divided by 60000 and shown in whole minutes, rounded down. For example,
        // 150000 shows 2.
        ui->label_stampTimeout->setText(tr("%1分钟后过期").arg(user->stampOverTime() / 60000));
        ui->label_stampSender->setText(YRoomBadges::shownName(user->stampNickName()));
    }
    ui->label_fans->setText(QString::number(user->friends()));
    // The card is resized after fields have been shown or hidden, so it fits the rows that remain.
    adjustSize();
}
