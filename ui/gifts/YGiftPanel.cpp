#include "YGiftPanel.h"
#include "ui_YGiftPanel.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "YFileUtil.h"
#include "YGiftButtons.h"
#include "YGiftListMgr.h"
#include "YGiftScrollPanel.h"
#include "YHttpComm.h"
#include "YLiveMgr.h"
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
        m_giftPages[page] = new YGiftScrollPanel(m_ui->stackedWidget);
    }
    m_stampPage = new YStampScrollPanel(m_ui->stackedWidget);

    // Buttons in a stable order: the table is a hash.
    QList<YGiftInfo> gifts = YGiftListMgr::instance()->gifts().values();
    std::sort(gifts.begin(), gifts.end(), [](const YGiftInfo &a, const YGiftInfo &b) {
        return a.giftid.toLongLong() < b.giftid.toLongLong();
    });
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const YGiftInfo &gift : qAsConst(gifts)) {
        const int page = pageOfType(gift.gifttype);
        if (!isOnSale(gift, now) || page < 0)
            continue;
        // Pages behind other tabs get their buttons when first shown; missing
        // pictures are fetched now all the same, so a page never waits for them.
        if (!QFile::exists(YGiftListMgr::instance()->imagePath(gift.giftid)))
            downloadPicture(gift);
        else if (page == PrankPage)
            addCachedGift(gift);
        else
            m_unfilled[page].append(gift);
    }

    QRadioButton *const tabs[PageCount] = {m_ui->radioButton_prankPanel, m_ui->radioButton_classicalPanel,
                                           m_ui->radioButton_magicPanel,  m_ui->radioButton_gamePanel,
                                           m_ui->radioButton_stampPanel,  m_ui->radioButton_packagePanel};
    for (int page = 0; page < PageCount; ++page) {
        connect(tabs[page], &QRadioButton::toggled, this, [this, page](bool checked) {
            if (!checked)
                return;
            fillPage(page);
            m_ui->stackedWidget->setCurrentIndex(page);
        });
        m_ui->stackedWidget->addWidget(page == StampPage ? static_cast<QWidget *>(m_stampPage)
                                                         : static_cast<QWidget *>(m_giftPages[page]));
    }
    m_ui->stackedWidget->setCurrentIndex(PrankPage);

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

YGiftScrollPanel *YGiftPanel::giftPage(Page page)
{
    if (page < 0 || page >= PageCount)
        return nullptr;
    fillPage(page);
    return m_giftPages[page];
}

void YGiftPanel::fillPage(int page)
{
    const QList<YGiftInfo> gifts = std::exchange(m_unfilled[page], {});
    for (const YGiftInfo &gift : gifts)
        addCachedGift(gift);
}

void YGiftPanel::addCachedGift(const YGiftInfo &gift)
{
    const QString path = YGiftListMgr::instance()->imagePath(gift.giftid);
    if (QFile::exists(path))
        addGift(gift, QPixmap(path));
    else
        downloadPicture(gift);
}

int YGiftPanel::pageOfType(int giftType)
{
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

void YGiftPanel::addGift(const YGiftInfo &gift, const QPixmap &picture)
{
    // A downloaded picture goes after the page's cached ones, as if all had
    // been added at once.
    fillPage(pageOfType(gift.gifttype));
    YGiftScrollPanel *page = m_giftPages[pageOfType(gift.gifttype)];
    QRadioButton *button = YGiftButtons::makeGiftButton(gift.giftid, gift.giftname,
                                                        YGiftButtons::modeOfType(gift.gifttype), picture);
    page->addButton(button);
    m_group->addButton(button);
}

void YGiftPanel::downloadPicture(const YGiftInfo &gift)
{
    const QString path = YGiftListMgr::instance()->imagePath(gift.giftid);
    const QString url = YGiftListMgr::instance()->imageUrl(gift.giftid);
    QPointer<YGiftPanel> self(this);
    logFailureOf(YHttpComm::instance()->get(QUrl(url)).then([self, gift, path](const QByteArray &bytes) {
        QPixmap picture;
        // Bytes that are no picture make no button and no cache file.
        if (!picture.loadFromData(bytes))
            return;
        writeFileAtomically(path, bytes);
        if (self)
            self->addGift(gift, picture);
    }),
                 QStringLiteral("礼物图片下载失败:") + url);
}

void YGiftPanel::rebuildBagPage()
{
    YGiftScrollPanel *page = m_giftPages[BagPage];
    for (QAbstractButton *button : page->buttons())
        m_group->removeButton(button);
    page->clearButtons();

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    YGiftListMgr *table = YGiftListMgr::instance();
    for (const auto &entry : qAsConst(YLiveMgr::instance()->m_bagGoods)) {
        if (!table->gifts().contains(entry.first))
            continue;
        const YGiftInfo gift = table->gift(entry.first);
        const QString path = table->imagePath(gift.giftid);
        if (!isOnSale(gift, now) || !QFile::exists(path))
            continue;
        QRadioButton *button = YGiftButtons::makeBagButton(gift.giftid, gift.giftname, entry.second, QPixmap(path));
        page->addButton(button);
        m_group->addButton(button);
    }
}

void YGiftPanel::addStamps()
{
    const auto &stamps = YUserStampMgr::instance()->stamps();
    QStringList ids = stamps.keys();
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
    for (const QString &id : qAsConst(ids)) {
        QPushButton *button = YGiftButtons::makeStampButton(id, stamps.value(id).name);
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
    emit sigSendGift(giftId);
    if (YLiveMgr::instance()->m_roomKind == 0)
        return;

    const QString mode = button->property("sendGiftMode").toString();
    const int popupMode = mode == QLatin1String("bag")     ? YSendGiftPanel::Bag
                          : mode == QLatin1String("ingot") ? YSendGiftPanel::Ingot
                                                           : YSendGiftPanel::Diamond;
    auto *popup = new YSendGiftPanel(popupMode);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setGift(giftId);
    popup->show();
}

void YGiftPanel::openStampPopup(const QString &stampId, const QString &stampName)
{
    qDebug().noquote() << "sendStamp<<<" << stampId << stampName;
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
    QWidget::showEvent(event);
    YLiveMgr *mgr = YLiveMgr::instance();
    logFailureOf(mgr->refreshDiamonds(), QStringLiteral("刷新钻石失败"));
    logFailureOf(mgr->refreshIngots(), QStringLiteral("刷新元宝失败"));
    logFailureOf(mgr->refreshBagGoods(), QStringLiteral("刷新包裹失败"));
}
