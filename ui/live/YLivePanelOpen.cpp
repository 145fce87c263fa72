// Going live: the anchor's options panel, the own room, a guild channel as anchor
// and as host.
#include "YLivePanel.h"
#include "ui_YLivePanel.h"

#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YPictureGuard.h"
#include "YPromiseFailureLog.h"
#include "YLiveVideoArea.h"
#include "YReturnStatus.h"
#include "YRoomWiring.h"
#include "YantoPromiseError.h"
#include "YantoServerBroadCast.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

namespace {

// The value certificationStatus must report before the options panel opens; any other value fails
// the chain and becomes the error's code.
constexpr int Certified = 2;

} // namespace

void YLivePanel::sltOpenAnchorOptionPanel()
{
    // A press while the check and loads are still running starts nothing; the flag is cleared in
    // the finally step whether the chain succeeds or fails, so a refused check does not lock the
    // button.
    if (m_optionsPending)
        return;
    m_optionsPending = true;
    QPointer<YLivePanel> self(this);
    YLiveMgr *live = m_live;
    live->certificationStatus()
        .then([](int status) {
            // Throwing here rejects the chain, so the loads are skipped and the fail step shows
            // this text in a box.
            if (status != Certified)
                throw YantoPromiseError{tr("未通过实名认证"), status};
            qInfo().noquote() << QStringLiteral("已通过实名认证passwd");
        })
        .then([live] { return live->loadNameAndLogo(); })
        .then([self, live] {
            // The window may have been destroyed while the requests ran; the QPointer is then null
            // and nothing is touched.
            if (!self)
                return;
            self->m_openLiveOptions.show();
            self->m_openLiveOptions.raise();
            self->m_openButton.hide();
            if (self->m_liveTitle)
                self->m_liveTitle->setText(live->m_liveRoomName);
            // The logo download is its own chain and does not hold m_optionsPending, so it may
            // finish after the panel is shown; it checks the window and the label again for that
            // reason.
            logFailure(live->downloadLogo(live->m_logoTime).then([self](const QString &path) {
                if (!self || !self->m_liveLogo)
                    return;
                const YPictureGuard::Result logo = YPictureGuard::decodeFile(path);
                // Only a picture the guard accepts replaces the label's pixmap, stretched to 80 by
                // 80; otherwise the label keeps what it had.
                if (logo.accepted())
                    self->m_liveLogo->setPixmap(QPixmap::fromImage(logo.image).scaled(
                        80, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }));
            // A render already showing a stream is left alone; bindPreview marks the binding as a
            // preview so releasePreview can rebind it later.
            if (self->m_video->mainIsFree())
                self->m_video->bindPreview(YGlobalConfig::instance()->value(QStringLiteral("userid")));
            self->placeOverlays();
        })
        .fail([](const YantoPromiseError &error) {
            logFailure(error);
            showInformationBox(tr("提示"), error.text);
        })
        .finally([self] {
            if (self)
                self->m_optionsPending = false;
        });
}

void YLivePanel::sltOpenLive()
{
    // Union mode only loads the channels and shows the picker; the join happens in
    // sltOpenUnionLive. If neither mode is checked, nothing happens.
    if (m_unionMode && m_unionMode->isChecked()) {
        QPointer<YLivePanel> self(this);
        logFailure(m_live->loadUnionChannels().then([self] {
            if (!self)
                return;
            self->m_unionLivePanel.show();
            self->m_unionLivePanel.raise();
            self->m_openLiveOptions.hide();
            self->placeOverlays();
        }));
        return;
    }
    if (!m_independMode || !m_independMode->isChecked())
        return;
    // The open takes several requests; a second press meanwhile would open twice.
    if (m_openPending)
        return;
    m_openPending = true;
    QPointer<YLivePanel> self(this);
    YLiveMgr *live = m_live;
    live->openIndependentLive(m_liveTitle ? m_liveTitle->text() : QString(), QString(), live->m_logoPath)
        .then([self, live] {
            if (!self)
                return;
            // connectLiveSignals drops earlier connections first, so opening again does not
            // deliver each signal twice.
            self->connectLiveSignals();
            self->sltSetPanelStatusInOpenLive();
            logFailure(live->refreshOnlineMembers().then([self, live] {
                if (!self)
                    return;
                self->m_ui->label_onLineNum->setText(QStringLiteral("(%1)").arg(live->m_onlineCount));
                qInfo().noquote() << QStringLiteral("获取已存在直播间的观众信息完成");
            }));
            // Runs after the status switch: the preview binding is dropped, and if the user's
            // camera stream started while it was previewed, the stream is bound again as a normal
            // stream.
            self->m_video->releasePreview();
        })
        .fail([self](const YantoPromiseError &error) {
            // A failed open is logged at info level under its own label, then shown once unless
            // the window is closing.
            logFailure(error, QStringLiteral("开播失败"), FailureLog::Info);
            // Called off because the window is closing: nobody is left to read a box.
            if (self && !self->m_closing)
                showOpenFailure(error);
        })
        .finally([self] {
            if (self)
                self->m_openPending = false;
        });
}

void YLivePanel::showOpenFailure(const YantoPromiseError &error)
{
    // Codes without a text of their own still get a box that says what failed.
    QString text = logStatus(error.status);
    // For example, a status with no text of its own, such as 1234, gives "开播失败（错误码 1234）".
    if (text.isEmpty())
        text = tr("开播失败（错误码 %1）").arg(error.status);
    showInformationBox(tr("错误"), text);
}

void YLivePanel::sltOpenUnionLive()
{
    // The anchor's main render is freed before joining, so the room's streams can take it.
    if (!m_video->mainIsFree())
        m_video->unbindMain();
    // The anchor takes the host seat after the join; the host's join in sltHosterJoinRoom does
    // not.
    joinChosenChannel("unionRow:", m_unionLivePanel.unionRow(), m_unionLivePanel.channelRow(), true);
}

void YLivePanel::sltOpenHosterOptionPanel()
{
    QPointer<YLivePanel> self(this);
    // There is no pending flag here, so each press starts its own load.
    logFailure(m_live->loadMyChannels().then([self] {
        if (!self)
            return;
        self->m_hosterLivePanel.show();
        self->m_hosterLivePanel.raise();
        self->m_openButton.hide();
        self->placeOverlays();
    }));
}

void YLivePanel::sltHosterJoinRoom()
{
    joinChosenChannel("unionRow:", m_hosterLivePanel.unionRow(), m_hosterLivePanel.channelRow(), false);
}

void YLivePanel::joinChosenChannel(const char *who, int unionRow, int channelRow, bool takeHostSeat)
{
    qDebug().noquote() << who << unionRow << "channelRow" << channelRow;
    // For example, unionRow 2 with two unions is refused. The rows are checked before
    // m_openPending is set, so a bad choice never leaves it set.
    const QVector<YLiveMgr::UnionInfo> &unions = m_live->m_unionList;
    // Rows come from lists that may have been refilled since: check before indexing.
    if (unionRow < 0 || unionRow >= unions.size() || channelRow < 0
        || channelRow >= unions.at(unionRow).channels.size()) {
        qInfo().noquote() << QStringLiteral("未选择公会频道");
        return;
    }
    if (m_openPending)
        return;
    m_openPending = true;
    const YLiveMgr::UnionInfo &guild = unions.at(unionRow);
    const YLiveMgr::UnionChannel &channel = guild.channels.at(channelRow);
    QPointer<YLivePanel> self(this);
    m_live->joinChannelRoom(channel.roomId, guild.unionId, m_liveTitle ? m_liveTitle->text() : QString(), QString(),
                            m_live->m_logoPath)
        .then([self, takeHostSeat] {
            if (self)
                self->afterChannelJoined(takeHostSeat);
        })
        .fail([self](const YantoPromiseError &error) {
            logFailure(error);
            // A join that failed (a time-out above all) says so once, as the open does.
            if (self && !self->m_closing)
                showOpenFailure(error);
        })
        .finally([self] {
            if (self)
                self->m_openPending = false;
        });
}

void YLivePanel::afterChannelJoined(bool takeHostSeat)
{
    // Signals are connected before the refreshes below, so the room's list and mic updates reach
    // the window.
    connectLiveSignals();
    QPointer<YLivePanel> self(this);
    YLiveMgr *live = m_live;
    logFailure(live->refreshUnionOnlineMembers().then([self, live] {
        if (!self)
            return;
        self->m_ui->label_onLineNum->setText(QStringLiteral("(%1)").arg(live->m_onlineCount));
        qInfo().noquote() << QStringLiteral("获取已存在直播间的观众信息完成");
    }));
    live->refreshLiveList();
    live->refreshMicList();
    // Taking the host seat only happens when the engine knows the mic admin; the id is handled as
    // if that user had just gone up to the mic.
    if (takeHostSeat && !live->m_micAdminId.isEmpty())
        sltHosterUpMicSuccess(live->m_micAdminId);
    sltSetPanelStatusInOpenLive();
}

void YLivePanel::connectLiveSignals()
{
    // m_liveConnections holds only the current room's connections, so disconnectLiveSignals can
    // undo exactly those.
    disconnectLiveSignals();
    m_liveConnections << YRoomWiring::connectFeed(m_live, this)
                      << connect(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast,
                                 this, &YLivePanel::sltRecvBroadCast);
}

void YLivePanel::disconnectLiveSignals()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_liveConnections))
        disconnect(connection);
    // Clearing the list keeps a later disconnect from acting on handles that are already gone.
    m_liveConnections.clear();
}
