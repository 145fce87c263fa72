// Leaving: the own room (with its summary), a guild room, a dropped connection,
// a sign-in elsewhere and closing the window.
#include "YLivePanel.h"
#include "ui_YLivePanel.h"

#include "YDialogs.h"
#include "YLiveQueueArea.h"
#include "YLiveVideoArea.h"
#include "YLoginOutMgr.h"
#include "YPrankCounter.h"
#include "YantoPromiseError.h"
#include "YantoServerBroadCast.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

void logFailure(const YantoPromiseError &error)
{
    qInfo().noquote() << error.text << error.status;
}

} // namespace

void YLivePanel::sltCloseLive()
{
    QPointer<YLivePanel> self(this);
    m_live->leaveRoom()
        .then([self] {
            if (self)
                self->afterLeaving(true);
        })
        .fail(logFailure);
}

void YLivePanel::sltCloseUnionLive()
{
    QPointer<YLivePanel> self(this);
    m_live->leaveRoom()
        .then([self] {
            if (self)
                self->afterLeaving(false);
        })
        .fail(logFailure);
}

void YLivePanel::afterLeaving(bool ownRoom)
{
    disconnectLiveSignals();
    if (ownRoom) {
        m_closeButton.hide();
        // It fills itself when the period's figures arrive; accepting it closes.
        m_overLiveTotalInfo.show();
        m_overLiveTotalInfo.raise();
    }
    refreshCameraList();
    m_prankCounter->hide();
    if (ownRoom)
        m_avatars.hide();
    m_queue->clearMicRows();
    // The summary stands beside the emptied list until it is accepted.
    m_ui->label_micListCount->setText(QStringLiteral("(0)"));
    m_video->unbindAll();
    setMicButtonsHidden();
    QPointer<VideoRender> render(m_mainRender);
    QTimer::singleShot(RepaintDelayMs, this, [render] {
        if (render)
            render->repaint();
    });
    if (!ownRoom)
        sltSetPanelStatusInCloseLive();
    else
        placeOverlays();
}

void YLivePanel::sltRoomDisconnect()
{
    const QPointer<YLivePanel> self(this);
    showInformationBox(tr("提示"), tr("连接断开，已强制退出房间"));
    // Closed while the box was open: the window's leaving went with it.
    if (self)
        sltCloseLive();
}

void YLivePanel::sltClose()
{
    if (m_live->m_inRoom) {
        showInformationBox(tr("提示"), tr("请先退出直播间"));
        return;
    }
    YantoServerBroadCast::instance()->close();
    const QPointer<YLivePanel> self(this);
    // A sign-out that fails leaves the window open with the channel stopped.
    YLoginOutMgr::instance()
        ->logout()
        .then([self] {
            qInfo().noquote() << QStringLiteral("已完成注销流程，退出");
            if (self)
                self->close();
        })
        .fail(logFailure);
}

void YLivePanel::sltForceOffLine()
{
    YantoServerBroadCast::instance()->close();
    // Nothing of the window is used once the box is up: it may be gone when it closes.
    YLiveMgr *live = m_live;
    showInformationBox(tr("提示"), tr("你的账户已在其他设备上登录"));
    const auto quit = [] {
        YLiveMgr::releaseLiveSdk();
        QCoreApplication::exit(0);
    };
    // Whatever the leave gives, the program ends: the account is in use elsewhere.
    live->leaveRoom().fail(logFailure).finally(quit);
}
