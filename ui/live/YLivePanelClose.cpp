// Leaving: the own room (with its summary), a guild room, a dropped connection,
// a sign-in elsewhere and closing the window.
#include "YLivePanel.h"
#include "ui_YLivePanel.h"

#include "YDialogs.h"
#include "YLiveQueueArea.h"
#include "YLiveRequest.h"
#include "YLiveVideoArea.h"
#include "YLoginOutMgr.h"
#include "YPromiseFailureLog.h"
#include "YPrankCounter.h"
#include "YantoPromiseError.h"
#include "YantoServerBroadCast.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

void YLivePanel::sltCloseLive()
{
    leaveAndShow(true, false);
}

void YLivePanel::sltCloseUnionLive()
{
    leaveAndShow(false, false);
}

void YLivePanel::leaveAndShow(bool ownRoom, bool forced)
{
    // A second press, or a dropped room while the user's leave runs, leaves once.
    if (m_leavePending)
        return;
    m_leavePending = true;
    m_leftLocally = false;
    QPointer<YLivePanel> self(this);
    logFailure(m_live->leaveRoom()
                   .then([self, ownRoom, forced] {
                       if (!self)
                           return;
                       // After a lost room the window goes back to its closed state; the
                       // summary is for a room the user closed.
                       self->afterLeaving(ownRoom && !forced);
                       if (self->m_leftLocally && !forced)
                           showInformationBox(tr("提示"), tr("服务器未响应，已在本机退出房间"));
                   })
                   .finally([self] {
                       if (self)
                           self->m_leavePending = false;
                   }));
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
    // The summary stands beside the emptied lists until it is accepted.
    for (QLabel *count : {m_ui->label_micListCount, m_ui->label_onLineNum, m_ui->label_liveListCount})
        count->setText(QStringLiteral("(0)"));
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
        leaveAndShow(m_live->m_roomKind == YRoomKind::OwnRoom, true);
}

void YLivePanel::sltClose()
{
    if (m_live->m_inRoom) {
        showInformationBox(tr("提示"), tr("请先退出直播间"));
        return;
    }
    if (m_closing)
        return;
    m_closing = true;
    const QPointer<YLivePanel> self(this);
    YLiveMgr *live = m_live;
    // An open still under way is called off and undone first, so no room stays open
    // on the server; then the sign-out, for at most a few seconds: the window closes
    // whatever the server says.
    ignoreFailure(live->cancelOpening()
                      .then([] {
                          const QtPromise::QPromise<void> signOut = YLoginOutMgr::instance()->logout();
                          logFailure(signOut);
                          return ylive::settledWithin(signOut, SignOutWaitMs);
                      })
                      .finally([self] {
                          qInfo().noquote() << QStringLiteral("已完成注销流程，退出");
                          YantoServerBroadCast::instance()->close();
                          if (self)
                              self->close();
                      }),
                  "the window closes whatever the server says");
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
    // Logged before the quit, which ends the event loop the log would wait for.
    live->leaveRoom().fail([](const YantoPromiseError &error) { logFailure(error); }).finally(quit);
}
