/*
 * Sends a stamp for one of two durations to an anchor on air in the room. setStamp shows the
 * stamp's name and its first-duration price, and the duration box switches both the price shown
 * and the action type sent. sltSendStamp disables the button and sends. Any answer refreshes the
 * diamond balance and closes the popup, and a failure re-enables the button. Deactivation closes
 * the popup only before a send starts.
 */
#include "YSendStampPanel.h"
#include "ui_YSendStampPanel.h"

#include <QDebug>
#include <QEvent>
#include <QPointer>

#include "YDialogs.h"
#include "YLiveMgr.h"
#include "YPromiseFailureLog.h"
#include "YReturnStatus.h"
#include "YSendGiftPanel.h"
#include "YUserStampMgr.h"
#include "YantoPromiseError.h"

YSendStampPanel::YSendStampPanel(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowSystemMenuHint)
    , m_ui(std::make_unique<Ui::YSendStampPanel>())
{
    m_ui->setupUi(this);
    setFixedWidth(369);
    // A popup left open must not keep the program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(m_ui->pushButton_close, &QPushButton::clicked, this, &QWidget::close);
    // The receiver list is filled the same way as in the gift popup.
    YSendGiftPanel::fillAnchorList(m_ui->comboBox_liveAnchorList);
    connect(m_ui->comboBox_durationSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &YSendStampPanel::sltDurationChanged);
    connect(m_ui->pushButton_sendStamp, &QPushButton::clicked, this, &YSendStampPanel::sltSendStamp);
}

YSendStampPanel::~YSendStampPanel() = default;

void YSendStampPanel::setStamp(const QString &stampId)
{
    m_stampId = stampId;
    // An id missing from the stamp table yields a default-constructed entry through value().
    const YStampInfo stamp = YUserStampMgr::instance()->stamps().value(stampId);
    m_ui->label_price->setText(QString::number(stamp.price30));
    m_ui->label_stampName->setText(stamp.name);
}

void YSendStampPanel::sltDurationChanged(int index)
{
    m_durationIndex = index;
    const YStampInfo stamp = YUserStampMgr::instance()->stamps().value(m_stampId);
    // Index 0 selects the 30 price with action type 1, and index 1 the 60 price with action type
    // 2; any other index changes neither.
    if (index == 0) {
        m_ui->label_price->setText(QString::number(stamp.price30));
        m_actionType = 1;
    } else if (index == 1) {
        m_ui->label_price->setText(QString::number(stamp.price60));
        m_actionType = 2;
    }
}

void YSendStampPanel::sltSendStamp()
{
    const QString receiver = m_ui->comboBox_liveAnchorList->currentData().toString();
    // From here deactivation no longer closes the popup, and the disabled button blocks a second
    // send.
    m_closeOnDeactivate = false;
    m_ui->pushButton_sendStamp->setEnabled(false);
    YLiveMgr *mgr = YLiveMgr::instance();
    QPointer<YSendStampPanel> self(this);
    mgr->sendStamp(receiver, m_stampId, m_actionType, mgr->m_roomId)
        .then([self](const YantoServerResponse &response) {
            // A refusal is shown but treated like success: the balance still refreshes and the
            // popup closes.
            if (response.status != YResultCode::Success) {
                const QString text = logStatus(response.status);
                qInfo().noquote() << text << response.status;
                showInformationBox(tr("提示"), text);
            }
            // Only the diamond balance is refreshed, after every answer.
            logFailure(YLiveMgr::instance()->refreshDiamonds(), QStringLiteral("刷新钻石失败"));
            if (self)
                self->close();
        })
        .fail([self](const YantoPromiseError &error) {
            logFailure(error);
            // On failure the button is enabled again for another try, and the popup stays open
            // even when it loses focus.
            if (self)
                self->m_ui->pushButton_sendStamp->setEnabled(true);
        });
}

bool YSendStampPanel::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        if (m_closeOnDeactivate)
            close();
        // Every deactivation is consumed here, whether or not it closes the popup.
        return true;
    }
    return QWidget::event(event);
}
