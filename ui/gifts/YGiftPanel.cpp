/*
 * Builds the gift panel: one YGiftScrollPanel per gift page plus a YStampScrollPanel, held in a
 * stacked widget that the tab radio buttons switch. Gift and bag buttons join m_group, whose click
 * handler emits sigSendGift and, unless m_roomKind is 0, opens a send popup. Each gift id's
 * picture is loaded once, from a checked cache file or by download, then set on every button with
 * that id. m_picturesPending counts open loads, and sigPicturesSettled fires when it reaches zero.
 * The bag page is rebuilt on each sigBagGoodsInfoUpdate.
 */
#include "YGiftPanel.h"
#include "ui_YGiftPanel.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "YGiftButtons.h"
#include "YGiftListMgr.h"
#include "YGiftScrollPanel.h"
#include "YLiveMgr.h"
#include "YPictureGuard.h"
#include "YPromiseFailureLog.h"
#include "YSendGiftPanel.h"
#include "YSendStampPanel.h"
#include "YStampScrollPanel.h"
#include "YStyledBackground.h"
#include "YUserStampMgr.h"

YGiftPanel::YGiftPanel(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YGiftPanel>())
    , m_group(new QButtonGroup(this))
{
    m_ui->setupUi(this);
    // Pages are made inside the stack: added from elsewhere, each would be
    // re-polished against the style sheet with all its buttons.
    for (int page = 0; page < PageCount; ++page) {
        if (page == StampPage)
            continue;
        // Every page except StampPage gets a gift page; the stamp page has a type of its own.
        m_giftPages[page] = new YGiftScrollPanel(m_ui->stackedWidget);
    }
    m_stampPage = new YStampScrollPanel(m_ui->stackedWidget);

    // Buttons in a stable order: the table is a hash.
    QList<YGiftInfo> gifts = YGiftListMgr::instance()->gifts().values();
    // Sorts ids as numbers, so "9" comes before "10", which a string sort would reverse.
    std::sort(gifts.begin(), gifts.end(), [](const YGiftInfo &a, const YGiftInfo &b) {
        return a.giftid.toLongLong() < b.giftid.toLongLong();
    });
    // Every gift on sale gets its button at once; its picture follows when it has been
    // checked and decoded off the window's thread, and a gift whose picture cannot be
    // had keeps the placeholder rather than leaving the panel.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const YGiftInfo &gift : qAsConst(gifts)) {
        // Expired gifts and gifts whose type has no page get no button.
        if (!isOnSale(gift, now) || pageOfType(gift.gifttype) < 0)
            continue;
        addGift(gift);
        loadPicture(gift.giftid);
    }

    // The tabs are listed in Page order; together with the addWidget order below, this makes each
    // stack index equal to its Page value.
    QRadioButton *const tabs[PageCount] = {m_ui->radioButton_prankPanel, m_ui->radioButton_classicalPanel,
                                           m_ui->radioButton_magicPanel,  m_ui->radioButton_gamePanel,
                                           m_ui->radioButton_stampPanel,  m_ui->radioButton_packagePanel};
    for (int page = 0; page < PageCount; ++page) {
        // Only the tab being checked switches the page; the one being unchecked is ignored.
        connect(tabs[page], &QRadioButton::toggled, this, [this, page](bool checked) {
            if (checked)
                m_ui->stackedWidget->setCurrentIndex(page);
        });
        m_ui->stackedWidget->addWidget(page == StampPage ? static_cast<QWidget *>(m_stampPage)
                                                         : static_cast<QWidget *>(m_giftPages[page]));
    }
    m_ui->stackedWidget->setCurrentIndex(PrankPage);

    // A click on any gift or bag button goes to sltSendGift; stamp buttons are not in the group.
    connect(m_group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &YGiftPanel::sltSendGift);

    YLiveMgr *mgr = YLiveMgr::instance();
    connect(mgr, &YLiveMgr::sigDiamondCountUpdate, this,
            [this](int count) { m_ui->label_diamandCount->setText(QString::number(count)); });
    connect(mgr, &YLiveMgr::sigIngotsCountUpdate, this,
            [this](int count) { m_ui->label_ingotCount->setText(QString::number(count)); });
    connect(mgr, &YLiveMgr::sigBagGoodsInfoUpdate, this, &YGiftPanel::rebuildBagPage);

    addStamps();
}

YGiftPanel::~YGiftPanel() = default;

YGiftScrollPanel *YGiftPanel::giftPage(Page page) const
{
    // A page outside the range gives nullptr.
    return page >= 0 && page < PageCount ? m_giftPages[page] : nullptr;
}

int YGiftPanel::pageOfType(int giftType)
{
    // Types 4 and 5 share the prank page; any type not listed, such as 2, gives -1, and the
    // constructor then shows no button for it.
    switch (giftType) {
    case 4:
    case 5:
        return PrankPage;
    case 0:
        return ClassicalPage;
    case 1:
        return MagicPage;
    case 3:
        return GamePage;
    default:
        return -1;
    }
}

bool YGiftPanel::isOnSale(const YGiftInfo &gift, qint64 nowSecs)
{
    // The table keeps the low 32 bits of the end time.
    return qint64(quint32(gift.endtime)) >= nowSecs;
}

void YGiftPanel::addGift(const YGiftInfo &gift)
{
    // Needs a type that has a page; the constructor calls this only after pageOfType returned 0 or
    // more.
    YGiftScrollPanel *page = m_giftPages[pageOfType(gift.gifttype)];
    QRadioButton *button = YGiftButtons::makeGiftButton(gift.giftid, gift.giftname,
                                                        YGiftButtons::modeOfType(gift.gifttype), QPixmap());
    page->addButton(button);
    m_group->addButton(button);
}

void YGiftPanel::loadPicture(const QString &giftId)
{
    // Each id is loaded only once, so m_picturesPending rises once and falls once per id.
    if (m_picturesAsked.contains(giftId))
        return;
    m_picturesAsked.insert(giftId);
    const QString path = YGiftListMgr::instance()->imagePath(giftId);
    ++m_picturesPending;
    // With no cache file, the load goes straight to the download, which also settles the count.
    if (!QFile::exists(path)) {
        downloadPicture(giftId);
        return;
    }
    // A refused cache file (one an older version stored unchecked) is removed by the
    // check and fetched again.
    YPictureGuard::checkCacheFileLater(this, path, [this, giftId](const YPictureGuard::Result &result) {
        if (result.accepted())
            pictureSettled(giftId, result.image);
        else
            downloadPicture(giftId);
    });
}

void YGiftPanel::downloadPicture(const QString &giftId)
{
    YGiftListMgr *table = YGiftListMgr::instance();
    // Downloads the picture into the cache path; whatever image comes back, a null one included,
    // settles the load.
    YPictureGuard::fetchToCache(this, table->imageUrl(giftId), table->imagePath(giftId),
                                [this, giftId](const YPictureGuard::Result &result) {
                                    pictureSettled(giftId, result.image);
                                });
}

void YGiftPanel::pictureSettled(const QString &giftId, const QImage &image)
{
    // A null image changes no button, leaving the placeholder, but it still counts as settled.
    if (!image.isNull()) {
        const QPixmap picture = QPixmap::fromImage(image);
        // Kept so that bag buttons made later start with this picture.
        m_pictures.insert(giftId, picture);
        // Matches buttons on every page, the bag page included, that show this gift.
        for (QAbstractButton *button : m_group->buttons()) {
            if (button->property("giftId").toString() == giftId)
                YGiftButtons::setPicture(button, picture);
        }
    }
    if (--m_picturesPending == 0)
        emit sigPicturesSettled();
}

void YGiftPanel::rebuildBagPage()
{
    YGiftScrollPanel *page = m_giftPages[BagPage];
    // Buttons leave the group before the page clears them, so pictureSettled and clicks no longer
    // reach buttons waiting for deletion.
    for (QAbstractButton *button : page->buttons())
        m_group->removeButton(button);
    page->clearButtons();

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    YGiftListMgr *table = YGiftListMgr::instance();
    // Each entry holds a gift id in first and its count in second.
    for (const auto &entry : qAsConst(YLiveMgr::instance()->m_bagGoods)) {
        // Ids the gift table does not know are skipped before gift() looks them up.
        if (!table->gifts().contains(entry.first))
            continue;
        const YGiftInfo gift = table->gift(entry.first);
        if (!isOnSale(gift, now))
            continue;
        // The picture decoded for the gift pages, or the placeholder until it is there.
        QRadioButton *button = YGiftButtons::makeBagButton(gift.giftid, gift.giftname, entry.second,
                                                           m_pictures.value(gift.giftid));
        page->addButton(button);
        m_group->addButton(button);
        // Bag gifts of a type no page shows have not been asked for yet.
        loadPicture(gift.giftid);
    }
}

void YGiftPanel::addStamps()
{
    const auto &stamps = YUserStampMgr::instance()->stamps();
    QStringList ids = stamps.keys();
    // Stamp ids are sorted as numbers, like the gift buttons.
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
    for (const QString &id : qAsConst(ids)) {
        QPushButton *button = YGiftButtons::makeStampButton(id, stamps.value(id).name);
        // Reads the ids back from the button's properties on each click.
        connect(button, &QPushButton::clicked, this, [this, button] {
            openStampPopup(button->property("stampId").toString(), button->property("stampName").toString());
        });
        m_stampPage->addButton(button);
    }
}

void YGiftPanel::sltSendGift(QAbstractButton *button)
{
    if (!button)
        return;
    const QString giftId = button->property("giftId").toString();
    const QString giftName = button->property("giftName").toString();
    qDebug().noquote() << "sendGift<<<" << giftId << giftName;
    // Emitted for every click, even when no popup follows.
    emit sigSendGift(giftId);
    // Room kind 0 opens no popup.
    if (YLiveMgr::instance()->m_roomKind == 0)
        return;

    const QString mode = button->property("sendGiftMode").toString();
    // The mode property picks the popup; anything other than "bag" or "ingot" gives Diamond.
    const int popupMode = mode == QLatin1String("bag")     ? YSendGiftPanel::Bag
                          : mode == QLatin1String("ingot") ? YSendGiftPanel::Ingot
                                                           : YSendGiftPanel::Diamond;
    auto *popup = new YSendGiftPanel(popupMode);
    // The popup has no parent and deletes itself when closed.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setGift(giftId);
    popup->show();
}

void YGiftPanel::openStampPopup(const QString &stampId, const QString &stampName)
{
    qDebug().noquote() << "sendStamp<<<" << stampId << stampName;
    // As with gifts, room kind 0 opens nothing, so the stamp is only logged.
    if (YLiveMgr::instance()->m_roomKind == 0)
        return;
    auto *popup = new YSendStampPanel();
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setStamp(stampId);
    popup->show();
}

void YGiftPanel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    yPaintStyledBackground(this);
}

void YGiftPanel::showEvent(QShowEvent *event)
{
    // Each time the panel is shown it asks for fresh diamond, ingot and bag data; a failed request
    // is only logged with the given message, and new bag goods arrive through
    // sigBagGoodsInfoUpdate.
    QWidget::showEvent(event);
    YLiveMgr *mgr = YLiveMgr::instance();
    logFailure(mgr->refreshDiamonds(), QStringLiteral("刷新钻石失败"));
    logFailure(mgr->refreshIngots(), QStringLiteral("刷新元宝失败"));
    logFailure(mgr->refreshBagGoods(), QStringLiteral("刷新包裹失败"));
}
