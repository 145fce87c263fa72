#include "YLiveQueueArea.h"

#include "YConnMicUserAvatars.h"
#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YLiveListItem.h"
#include "YLiveMgr.h"
#include "YMicListItem.h"
#include "YRoomBadges.h"
#include "YUserInfo.h"
#include "YWidgetListView.h"
#include "YantoPromiseError.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString ownId()
{
    return YGlobalConfig::instance()->value(QStringLiteral("userid"));
}

bool isRoomHost()
{
    const QString me = ownId();
    return !me.isEmpty() && me == YLiveMgr::instance()->m_micAdminId;
}

} // namespace

YLiveQueueArea::YLiveQueueArea(QWidget *window, YConnMicUserAvatars *avatars)
    : QObject(window)
    , m_window(window)
    , m_avatars(avatars)
{
    if (!window)
        return;
    m_liveOrderList = window->findChild<YWidgetListView *>(QStringLiteral("widget_liveOrderList"));
    m_micContainer = window->findChild<QWidget *>(QStringLiteral("widget_micListCantainer"));
    m_micScroll = window->findChild<QScrollArea *>(QStringLiteral("scrollArea_micList"));
    m_liveListCount = window->findChild<QLabel *>(QStringLiteral("label_liveListCount"));
    m_micListCount = window->findChild<QLabel *>(QStringLiteral("label_micListCount"));
    m_queueButton = window->findChild<QPushButton *>(QStringLiteral("pushButton_unionLiveButton"));
    m_openAudMic = window->findChild<QPushButton *>(QStringLiteral("pushButton_openAudMic"));
    m_closeAudMic = window->findChild<QPushButton *>(QStringLiteral("pushButton_closeAudMic"));
    m_disMicAud = window->findChild<QPushButton *>(QStringLiteral("pushButton_disMicAud"));
    m_timeAddAud = window->findChild<QPushButton *>(QStringLiteral("pushButton_timeAddAud"));

    if (m_micContainer) {
        m_micLayout = qobject_cast<QVBoxLayout *>(m_micContainer->layout());
        if (!m_micLayout) {
            delete m_micContainer->layout();
            m_micLayout = new QVBoxLayout(m_micContainer);
        }
        m_micLayout->setAlignment(Qt::AlignTop);
        m_micLayout->setContentsMargins(0, 0, 0, 0);
        m_micLayout->setSpacing(4);
    }

    YLiveMgr *mgr = YLiveMgr::instance();
    if (m_queueButton)
        connect(m_queueButton, &QPushButton::clicked, this, &YLiveQueueArea::onQueueButton);
    // Each button acts on whoever is linked at the time of the click.
    if (m_openAudMic)
        connect(m_openAudMic, &QPushButton::clicked, this, [] {
            YLiveMgr *m = YLiveMgr::instance();
            m->releaseUserMic(m->m_linkMicUserId, m->m_linkMicPosition);
        });
    if (m_closeAudMic)
        connect(m_closeAudMic, &QPushButton::clicked, this, [] {
            YLiveMgr *m = YLiveMgr::instance();
            m->closeUserMic(m->m_linkMicUserId, m->m_linkMicPosition);
        });
    if (m_disMicAud)
        connect(m_disMicAud, &QPushButton::clicked, this, [] {
            YLiveMgr *m = YLiveMgr::instance();
            m->disconnectMic(m->m_linkMicUserId, m->m_linkMicPosition);
        });
    if (m_timeAddAud)
        connect(m_timeAddAud, &QPushButton::clicked, this, [] {
            YLiveMgr *m = YLiveMgr::instance();
            qInfo().noquote() << QStringLiteral("连麦观众加时请求") + m->m_linkMicUserId + QStringLiteral(" ")
                    + QString::number(m->m_linkMicPosition);
            m->doubleMicTime(m->m_linkMicUserId, m->m_linkMicPosition);
        });
    connect(mgr, &YLiveMgr::sigAudienceOpenMicSuccess, this, [this] {
        if (m_closeAudMic)
            m_closeAudMic->show();
        if (m_openAudMic)
            m_openAudMic->hide();
    });
    connect(mgr, &YLiveMgr::sigAudienceCloseMicSuccess, this, [this] {
        if (m_openAudMic)
            m_openAudMic->show();
        if (m_closeAudMic)
            m_closeAudMic->hide();
    });
    if (m_avatars)
        connect(m_avatars, &YConnMicUserAvatars::sigHosterAvaterClicked, this, &YLiveQueueArea::onHostSeatClicked);
}

YLiveQueueArea::~YLiveQueueArea() = default;

void YLiveQueueArea::sltLiveListUpdated()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    const YUserInfoModel &model = mgr->m_memberModel;
    if (m_liveOrderList) {
        m_liveOrderList->clearWidgets();
        if (const YUserInfo *onAir = model.user(mgr->m_liveUserId)) {
            auto *row = new YLiveListItem(onAir->nikeName(), mgr->m_liveTime, 1, mgr->m_liveUserId);
            m_liveOrderList->addWidget(row);
            row->startCountdown();
        }
        int order = 2;
        for (const QString &id : qAsConst(mgr->m_liveList)) {
            if (const YUserInfo *user = model.user(id))
                m_liveOrderList->addWidget(new YLiveListItem(user->nikeName(), mgr->m_liveTime, order++, id));
        }
        const QString me = ownId();
        if (mgr->m_micApplyPending) {
            if (const YUserInfo *self = model.user(me))
                m_liveOrderList->addWidget(new YLiveListItem(self->nikeName(), mgr->m_liveTime, -1, me));
        }
        if (mgr->m_identity == 1) {
            for (const QString &id : qAsConst(mgr->m_micApplicants)) {
                if (const YUserInfo *user = model.user(id))
                    m_liveOrderList->addWidget(new YLiveListItem(user->nikeName(), mgr->m_liveTime, -1, id));
            }
        }
    }
    if (m_liveListCount)
        m_liveListCount->setText(
            QStringLiteral("(%1)").arg(mgr->m_liveList.size() + (mgr->m_liveUserId.isEmpty() ? 0 : 1)));
    if (m_queueButton) {
        switch (mgr->m_ownRoomState) {
        case 2: m_queueButton->setText(tr("排   麦")); break;
        case 3: m_queueButton->setText(tr("退出排麦")); break;
        case 4: m_queueButton->setText(tr("下   播")); break;
        default: break;
        }
    }
}

void YLiveQueueArea::onQueueButton()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    const QString roomId = mgr->m_roomId;
    switch (mgr->m_ownRoomState) {
    case 2:
        if (mgr->m_micAdminId.isEmpty() && mgr->m_roomMode == 6) {
            showInformationBox(tr("提示"), tr("没有主持人，不能申请排麦"));
            return;
        }
        mgr->joinLiveList(roomId)
            .then([] { qInfo().noquote() << QStringLiteral("添加到排播列表"); })
            .fail([](const YantoPromiseError &error) { qWarning().noquote() << error.text; })
            .fail([] {});
        break;
    case 3:
        mgr->leaveLiveList(roomId)
            .then([] { qInfo().noquote() << QStringLiteral("从排播列表删除"); })
            .fail([](const YantoPromiseError &error) { qWarning().noquote() << error.text; })
            .fail([] {});
        break;
    case 4:
        mgr->leaveLiveList(roomId)
            .then([roomId] {
                qInfo().noquote() << QStringLiteral("从排播列表删除");
                return YLiveMgr::instance()->goOffAir(roomId);
            })
            .then([] { qInfo().noquote() << QStringLiteral("公会直播间下播"); })
            .fail([](const YantoPromiseError &error) { qWarning().noquote() << error.text; })
            .fail([] {});
        break;
    default:
        break;
    }
}

void YLiveQueueArea::hideMicButtons()
{
    for (QPushButton *button : {m_openAudMic.data(), m_closeAudMic.data(), m_disMicAud.data(), m_timeAddAud.data()}) {
        if (button)
            button->hide();
    }
}

void YLiveQueueArea::clearMicRows()
{
    for (YMicListItem *row : qAsConst(m_micRows)) {
        if (m_micLayout)
            m_micLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_micRows.clear();
}

void YLiveQueueArea::sltMicListUpdated()
{
    hideMicButtons();
    clearMicRows();
    YLiveMgr *mgr = YLiveMgr::instance();
    const bool anchorOnAir = mgr->m_ownRoomState == 1 || mgr->m_ownRoomState == 4;
    for (const YLiveMgr::MicQueueEntry &entry : qAsConst(mgr->m_micQueue)) {
        const YUserInfo *user = mgr->m_memberModel.user(entry.userId);
        if (!user || !m_micContainer)
            continue;
        auto *row = new YMicListItem(entry.userId, user->nikeName(), entry.micType, anchorOnAir, m_micContainer);
        if (mgr->m_roomKind == 2)
            row->setWaistcoat(YRoomBadges::waistcoatPath(user->unionJobId(), user->sex()));
        m_micLayout->addWidget(row);
        m_micRows.append(row);
        if (entry.status == 2) {
            row->setLinked(entry.micTime);
            if (anchorOnAir || isRoomHost()) {
                for (QPushButton *button : {m_closeAudMic.data(), m_disMicAud.data(), m_timeAddAud.data()}) {
                    if (button)
                        button->show();
                }
            }
        } else if (entry.status == 4) {
            row->setWaiting();
        }
    }
    if (m_micListCount)
        m_micListCount->setText(QStringLiteral("(%1)").arg(mgr->m_micQueue.size()));
}

void YLiveQueueArea::sltHosterUpMicSuccess(QString userId)
{
    YUserInfo *user = YLiveMgr::instance()->m_memberModel.user(userId);
    if (!user || !m_avatars)
        return;
    // The host may leave before the avatar arrives: hold the seat, not the user.
    QPointer<YConnMicUserAvatars> avatars(m_avatars);
    user->getLogo()
        .then([avatars](const QString &path) {
            if (!avatars)
                return;
            avatars->setHostAvatar(path);
            avatars->show();
        })
        .fail([] {});
}

void YLiveQueueArea::sltHosterDownMicSuccess(QString)
{
    if (!m_avatars)
        return;
    m_avatars->hideHostAvatar();
    if (YLiveMgr::instance()->m_identity == 1) {
        m_avatars->showEmptyHostSeat();
        m_avatars->show();
    }
}

void YLiveQueueArea::sltAudienceUpMicSuccess(QString userId)
{
    YLiveMgr *mgr = YLiveMgr::instance();
    qDebug().noquote() << mgr->m_linkMicPosition;
    YUserInfo *user = mgr->m_memberModel.user(userId);
    if (mgr->m_linkMicPosition != 1 || !user || !m_avatars)
        return;
    QPointer<YConnMicUserAvatars> avatars(m_avatars);
    user->getLogo()
        .then([avatars](const QString &path) {
            if (!avatars)
                return;
            avatars->setMicConnAvatar(path);
            avatars->show();
        })
        .fail([] {});
}

void YLiveQueueArea::sltAudienceDownMicSuccess(QString)
{
    if (m_avatars)
        m_avatars->hideMicConnAvatar();
}

void YLiveQueueArea::onHostSeatClicked()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    if (mgr->m_micAdminId.isEmpty())
        mgr->hosterUpMic();
    else if (ownId() == mgr->m_micAdminId)
        mgr->hosterDownMic();
}
