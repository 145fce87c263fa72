/*
 * Keeps the score of a prank round. Four named gifts each have a count label, and their prices,
 * read once from the gift table, weigh the counts into a prank income and a rescue income. On each
 * prank-data update, sltPrankDataUpdated resets every figure, refills the figures from the live
 * manager's parallel id and count lists, stores both sums and calls layoutBars. layoutBars splits
 * the strip's width between a blue prank bar and a pink rescue bar, and it also runs at
 * construction and on each resize of the strip. The context menu clears the round on the server.
 */
#include "YPrankCounter.h"
#include "ui_YPrankCounter.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

#include "YGiftListMgr.h"
#include "YLiveMgr.h"
#include "YPromiseFailureLog.h"

namespace {
const QString kDemon = QStringLiteral("恶魔");
const QString kOceanStar = QStringLiteral("海洋之星");
const QString kHero = QStringLiteral("英雄救美");
const QString kCrown = QStringLiteral("皇冠");
} // namespace

YPrankCounter::YPrankCounter(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YPrankCounter>())
{
    m_ui->setupUi(this);
    m_countLabels = {{kDemon, m_ui->label_emoCount},
                     {kOceanStar, m_ui->label_heartCount},
                     {kHero, m_ui->label_heroCount},
                     {kCrown, m_ui->label_crownCount}};
    // Prices are taken only here. A counted gift missing from the table at this moment is later
    // weighed at price 0 through m_prices.value.
    const auto &gifts = YGiftListMgr::instance()->gifts();
    for (const YGiftInfo &gift : gifts) {
        if (m_countLabels.contains(gift.giftname))
            m_prices.insert(gift.giftname, gift.price);
    }

    m_prankBar = new QLabel(m_ui->widget_against);
    m_prankBar->setObjectName(QStringLiteral("label_prankBar"));
    m_prankBar->setStyleSheet(QStringLiteral("background-color: rgb(0, 158, 255);"));
    m_rescueBar = new QLabel(m_ui->widget_against);
    m_rescueBar->setObjectName(QStringLiteral("label_rescueBar"));
    m_rescueBar->setStyleSheet(QStringLiteral("background-color: rgb(255, 32, 175);"));
    // The bars follow the strip's width, not only the next update.
    m_ui->widget_against->installEventFilter(this);

    connect(YLiveMgr::instance(), &YLiveMgr::sigPrankDataUpdated, this, &YPrankCounter::sltPrankDataUpdated);

    m_menu = new QMenu(this);
    QAction *clear = m_menu->addAction(tr("清零进入下一局"));
    // The lambda reads the room id only when the action fires, so it clears the round of whichever
    // room is current then.
    connect(clear, &QAction::triggered, this, [] {
        YLiveMgr *mgr = YLiveMgr::instance();
        logFailure(mgr->clearPrankStat(mgr->m_roomId), QStringLiteral("整蛊清零失败"));
    });
    // Before any data both sums are zero, so the bars start as two halves.
    layoutBars();
}

YPrankCounter::~YPrankCounter() = default;

void YPrankCounter::sltPrankDataUpdated()
{
    // Every figure is reset first, so a gift absent from the new lists shows 0 rather than its
    // last count.
    for (QLabel *label : qAsConst(m_countLabels))
        label->setText(QStringLiteral("0"));
    m_ui->label_prankIncome->setText(QStringLiteral(" 0"));
    m_ui->label_saveIncome->setText(QStringLiteral(" 0"));

    YLiveMgr *mgr = YLiveMgr::instance();
    YGiftListMgr *table = YGiftListMgr::instance();
    // 64 bits: a long round of expensive gifts must not wrap the sums.
    qint64 prank = 0;
    qint64 rescue = 0;
    // The id and count lists are read in pairs; if their lengths differ, the extra entries of the
    // longer list are ignored.
    const int entries = qMin(mgr->m_prankIds.size(), mgr->m_prankNums.size());
    for (int i = 0; i < entries; ++i) {
        // An id the gift table does not know is skipped before gift() is asked for it.
        if (!table->gifts().contains(mgr->m_prankIds.at(i)))
            continue;
        const YGiftInfo gift = table->gift(mgr->m_prankIds.at(i));
        // Gifts other than the four counted ones have no label and are skipped.
        QLabel *label = m_countLabels.value(gift.giftname);
        if (!label)
            continue;
        const int count = mgr->m_prankNums.at(i);
        label->setText(QString::number(count));
        // Example: a price of 100 with a count of 30 adds 3000.
        const qint64 income = qint64(m_prices.value(gift.giftname)) * count;
        // Income counts only when the prank type matches the side: type 1 for the two prank gifts,
        // type 2 for the two rescue gifts. A gift with a mismatched type still shows its count but
        // adds nothing.
        if (gift.pranktype == 1 && (gift.giftname == kDemon || gift.giftname == kOceanStar))
            prank += income;
        else if (gift.pranktype == 2 && (gift.giftname == kHero || gift.giftname == kCrown))
            rescue += income;
    }
    m_ui->label_prankIncome->setText(QStringLiteral(" ") + QString::number(prank));
    m_ui->label_saveIncome->setText(QStringLiteral(" ") + QString::number(rescue));
    m_prank = prank;
    m_rescue = rescue;
    layoutBars();
}

void YPrankCounter::layoutBars()
{
    const int width = m_ui->widget_against->width();
    // Counts come from the server; a sum that is not positive must not divide.
    if ((m_prank != 0 || m_rescue != 0) && m_prank + m_rescue > 0) {
        // Example: prank 300 and rescue 100 on a width of 400 give a share of 0.75, so the prank
        // bar is 300 wide and the rescue bar starts at 300 with a width of 100.
        const double total = double(m_prank + m_rescue);
        // qBound keeps each share between 0 and 1 when one sum is negative. For example, -100 and
        // 300 give shares of 0 and 1, so neither bar grows wider than the strip.
        const double share = qBound(0.0, double(m_prank) / total, 1.0);
        const int prankWidth = int(width * share);
        m_prankBar->setGeometry(0, 0, prankWidth, 10);
        m_rescueBar->setGeometry(prankWidth, 0, int(width * qBound(0.0, double(m_rescue) / total, 1.0)), 10);
    } else {
        // With no income, or a total that is not positive, the strip splits in halves; an odd
        // width leaves its last pixel uncovered.
        m_prankBar->setGeometry(0, 0, width / 2, 10);
        m_rescueBar->setGeometry(width / 2, 0, width / 2, 10);
    }
    m_ui->label_prankIncome->raise();
    m_ui->label_saveIncome->raise();
}

bool YPrankCounter::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the strip are acted on. The event always goes on to the base filter, so it
    // is never consumed here.
    if (watched == m_ui->widget_against && event->type() == QEvent::Resize)
        layoutBars();
    return QWidget::eventFilter(watched, event);
}

void YPrankCounter::contextMenuEvent(QContextMenuEvent *event)
{
    m_menu->popup(event->globalPos());
}
