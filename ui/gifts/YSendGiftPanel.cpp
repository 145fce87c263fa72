/*
 * Sends one gift in one of three modes: diamonds, ingots or a bag item. The mode decides the price
 * display, the request used and the balance refreshed afterwards. setGift fills in the name and
 * price with a placeholder picture, then swaps in the cached picture once it is accepted.
 * sltSendGift checks the count, disables the button and sends. Any answer refreshes the balance
 * and closes the popup, while a failure re-enables the button. event() closes the popup on
 * deactivation only until a send starts.
 */
#include "YSendGiftPanel.h"
#include "ui_YSendGiftPanel.h"

#include <QDebug>
#include <QEvent>
#include <QIntValidator>
#include <QPixmap>
#include <QPointer>

#include "YDialogs.h"
#include "YGiftButtons.h"
#include "YGiftListMgr.h"
#include "YLiveMgr.h"
#include "YPicture.h"
#include "YPictureGuard.h"
#include "YPromiseFailureLog.h"
#include "YReturnStatus.h"
#include "YShownText.h"
#include "YUserInfo.h"
#include "YantoPromiseError.h"

YSendGiftPanel::YSendGiftPanel(int mode, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowSystemMenuHint)
    , m_ui(std::make_unique<Ui::YSendGiftPanel>())
    , m_mode(mode)
{
    m_ui->setupUi(this);
    setFixedWidth(369);
    // A popup left open must not keep the program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(m_ui->pushButton_close, &QPushButton::clicked, this, &QWidget::close);
    // Zero passes the validator while typing but is refused when sending.
    m_ui->lineEdit_count->setValidator(new QIntValidator(0, MaxCount, m_ui->lineEdit_count));
    fillAnchorList(m_ui->comboBox_liveAnchorList);

    // Bag items show no price. Ingot mode swaps the icon and the price colour, and diamond mode
    // keeps the form's defaults.
    if (m_mode == Bag) {
        m_ui->label_priceIcon->hide();
        m_ui->label_price->hide();
        m_ui->label_priceLb->hide();
    } else if (m_mode == Ingot) {
        m_ui->label_priceIcon->setPixmap(yPicture(QStringLiteral(":/ingots.png")));
        m_ui->label_price->setStyleSheet(QStringLiteral("color: rgb(255, 172, 19);"));
    }

    // Each quick button writes its own label as the count; a label that is not a number would make
    // the send do nothing.
    for (QPushButton *quick : {m_ui->pushButton_66, m_ui->pushButton_88, m_ui->pushButton_520, m_ui->pushButton_1314})
        connect(quick, &QPushButton::clicked, this, [this, quick] { m_ui->lineEdit_count->setText(quick->text()); });
    connect(m_ui->pushButton_sendGift, &QPushButton::clicked, this, &YSendGiftPanel::sltSendGift);
}

YSendGiftPanel::~YSendGiftPanel() = default;

void YSendGiftPanel::fillAnchorList(QComboBox *box)
{
    YLiveMgr *mgr = YLiveMgr::instance();
    // Only anchors on air that the member model knows are listed, each with its id kept as the
    // item data.
    for (const QString &id : qAsConst(mgr->m_onAirIds)) {
        if (const YUserInfo *user = mgr->m_memberModel.user(id))
            box->addItem(YShownText::shownName(user->nikeName()), id);
    }
}

void YSendGiftPanel::setGift(const QString &giftId)
{
    // The id is stored before the check, so a later send still refuses it while the table lacks
    // it.
    m_giftId = giftId;
    YGiftListMgr *table = YGiftListMgr::instance();
    // The table may have been reloaded since the button was made: show nothing then.
    if (!table->gifts().contains(giftId)) {
        m_ui->label_giftName->clear();
        m_ui->label_price->clear();
        m_ui->label_giftImage->clear();
        m_ui->pushButton_sendGift->setEnabled(false);
        return;
    }
    const YGiftInfo gift = table->gift(giftId);
    m_ui->label_price->setText(QString::number(gift.price));
    m_ui->label_giftName->setText(gift.giftname);
    // Checked and decoded off the window's thread like every cached picture.
    m_ui->label_giftImage->setPixmap(YGiftButtons::placeholder().scaled(80, 80));
    // The callback may run after another setGift; comparing against m_giftId drops a picture for a
    // gift that is no longer shown.
    YPictureGuard::checkCacheFileLater(this, table->imagePath(giftId), [this, giftId](const YPictureGuard::Result &result) {
        if (result.accepted() && giftId == m_giftId)
            m_ui->label_giftImage->setPixmap(QPixmap::fromImage(result.image).scaled(
                80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });
}

void YSendGiftPanel::sltSendGift()
{
    bool ok = false;
    // Example: " 520 " trims to 520 and passes, while "0", letters or an empty field return
    // silently.
    const qint64 count = m_ui->lineEdit_count->text().trimmed().toLongLong(&ok);
    // A gift the table no longer has is not offered to the server either.
    if (!ok || count <= 0 || !YGiftListMgr::instance()->gifts().contains(m_giftId))
        return;
    // The validator lets a too-large number stand while it is being typed.
    if (count > MaxCount) {
        // Our own box takes the focus: that must not close the popup and lose the count.
        const bool closeOnDeactivate = m_closeOnDeactivate;
        m_closeOnDeactivate = false;
        const QPointer<YSendGiftPanel> self(this);
        showInformationBox(tr("提示"), tr("赠送数量不能超过%1").arg(MaxCount), this);
        // If the popup was destroyed while the box was up, nothing more is done.
        if (!self)
            return;
        m_closeOnDeactivate = closeOnDeactivate;
        // The popup takes the focus back so the user can correct the count at once.
        activateWindow();
        m_ui->lineEdit_count->setFocus();
        return;
    }
    const QString receiver = m_ui->comboBox_liveAnchorList->currentData().toString();
    qInfo().noquote() << QStringLiteral("给用户%1 送 %2 个 %3").arg(receiver, QString::number(count), m_giftId);
    // From here deactivation no longer closes the popup, and the disabled button blocks a second
    // send while the first is under way.
    m_closeOnDeactivate = false;
    m_ui->pushButton_sendGift->setEnabled(false);

    YLiveMgr *mgr = YLiveMgr::instance();
    // The mode is copied so the callback does not read it from the popup, which may be gone by
    // then.
    const int mode = m_mode;
    // count lies between 1 and MaxCount here, so the narrowing to int keeps its value.
    auto request = mode == Bag ? mgr->sendPackageGift(receiver, m_giftId, int(count), mgr->m_roomId)
                               : mgr->sendGift(receiver, m_giftId, int(count), mgr->m_roomId);
    QPointer<YSendGiftPanel> self(this);
    request
        .then([self, mode](const YantoServerResponse &response) {
            // A refused send is shown but not treated as a failure: the balance still refreshes
            // and the popup closes.
            if (response.status != YResultCode::Success) {
                const QString text = logStatus(response.status);
                qInfo().noquote() << text << response.status;
                showInformationBox(tr("提示"), text);
            }
            YLiveMgr *live = YLiveMgr::instance();
            if (mode == Bag)
                logFailure(live->refreshBagGoods(), QStringLiteral("刷新包裹失败"));
            else if (mode == Diamond)
                logFailure(live->refreshDiamonds(), QStringLiteral("刷新钻石失败"));
            else
                logFailure(live->refreshIngots(), QStringLiteral("刷新元宝失败"));
            if (self)
                self->close();
        })
        .fail([self](const YantoPromiseError &error) {
            // The deactivation flag stays false after a failure, so losing focus still does not
            // close the popup.
            logFailure(error);
            // The popup stays for another try.
            if (self)
                self->m_ui->pushButton_sendGift->setEnabled(true);
        });
}

bool YSendGiftPanel::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        if (m_closeOnDeactivate)
            close();
        // Every deactivation is consumed here, whether or not it closes the popup.
        return true;
    }
    return QWidget::event(event);
}
