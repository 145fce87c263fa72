/*
 * Keeps the room window's anchor queue, microphone queue, mic buttons and co-host avatars in step
 * with the YLiveMgr engine singleton. The constructor connects the buttons and the engine's
 * signals. Each list update rebuilds its rows from the engine's state and restarts an elapsed
 * timer, and users not yet in the member model get no row. When members are inserted later,
 * onMembersInserted() adds their mic rows in place and rebuilds the live rows, carrying over the
 * on-air countdown. The elapsed timers turn the engine's remaining-time figures into what is left
 * now, and they are invalidated when the member model resets or the mic rows are cleared.
 */
#include "YLiveQueueArea.h"

#include "YConnMicUserAvatars.h"
#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YLiveListItem.h"
#include "YLiveMgr.h"
#include "YMicListItem.h"
#include "YPromiseFailureLog.h"
#include "YRoomBadges.h"
#include "YUserInfo.h"
#include "YUserInfoModel.h"
#include "YWidgetListView.h"
#include "YantoPromiseError.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Returns the logged-in user's id from the global configuration; the callers treat an empty id as
// unknown.
QString ownId()
{
    return YGlobalConfig::instance()->value(QStringLiteral("userid"));
}

// True only when an id is known and it equals the room's mic admin id; an empty id never matches,
// even when the admin id is empty too.
bool isRoomHost()
{
    const QString me = ownId();
    return !me.isEmpty() && me == YLiveMgr::instance()->m_micAdminId;
}

} // namespace

YLiveQueueArea::YLiveQueueArea(const Widgets &widgets, QObject *parent)
    : QObject(parent)
    , m_avatars(widgets.avatars)
    , m_liveOrderList(widgets.liveOrderList)
    , m_micContainer(widgets.micListCantainer)
    , m_liveListCount(widgets.liveListCount)
    , m_micListCount(widgets.micListCount)
    , m_queueButton(widgets.unionLiveButton)
    , m_openAudMic(widgets.openAudMic)
    , m_closeAudMic(widgets.closeAudMic)
    , m_disMicAud(widgets.disMicAud)
    , m_timeAddAud(widgets.timeAddAud)
{
    // Rows are inserted by index, which needs a QVBoxLayout, so any other layout on the container
    // is deleted and replaced.
    m_micLayout = qobject_cast<QVBoxLayout *>(m_micContainer->layout());
    if (!m_micLayout) {
        delete m_micContainer->layout();
        m_micLayout = new QVBoxLayout(m_micContainer);
    }
    // Top alignment keeps a short list packed at the top instead of spread over the container's
    // height.
    m_micLayout->setAlignment(Qt::AlignTop);
    m_micLayout->setContentsMargins(0, 0, 0, 0);
    m_micLayout->setSpacing(4);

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
    connect(mgr, &YLiveMgr::sigMicListUpdated, this, &YLiveQueueArea::sltMicListUpdated);
    connect(mgr, &YLiveMgr::sigLiveListUpdated, this, &YLiveQueueArea::sltLiveListUpdated);
    connect(mgr, &YLiveMgr::sigAudienceUpMicSuccess, this, &YLiveQueueArea::sltAudienceUpMicSuccess);
    connect(mgr, &YLiveMgr::sigAudienceDownMicSuccess, this, &YLiveQueueArea::sltAudienceDownMicSuccess);
    connect(mgr, &YLiveMgr::sigHosterUpMicSuccess, this, &YLiveQueueArea::sltHosterUpMicSuccess);
    connect(mgr, &YLiveMgr::sigHosterDownMicSuccess, this, &YLiveQueueArea::sltHosterDownMicSuccess);
    // Opening and closing the linked user's mic swaps which of the two buttons is visible, so only
    // the action that applies can be clicked.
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
    // A rowsInserted signal gives the inserted range; onMembersInserted() reads each new member's
    // id from that range.
    connect(&mgr->m_memberModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { onMembersInserted(first, last); });
    // Members are emptied when a room is left: the lists seen so far were that room's.
    connect(&mgr->m_memberModel, &QAbstractItemModel::modelReset, this, [this] {
        m_liveListAge.invalidate();
        m_micListAge.invalidate();
    });
}

YLiveQueueArea::~YLiveQueueArea() = default;

void YLiveQueueArea::sltLiveListUpdated()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    // The timer starts before the rows are built, so rows made later from this same list can
    // subtract the seconds since it arrived.
    m_liveListAge.start();
    buildLiveRows(mgr->m_liveTime);
    if (m_liveListCount)
        m_liveListCount->setText(
            QStringLiteral("(%1)").arg(mgr->m_liveList.size() + (mgr->m_liveUserId.isEmpty() ? 0 : 1)));
    if (m_queueButton) {
        // Only states 2, 3 and 4 change the label, the same three states onQueueButton() acts on;
        // any other state keeps the last text.
        switch (mgr->m_ownRoomState) {
        case 2: m_queueButton->setText(tr("排   麦")); break;
        case 3: m_queueButton->setText(tr("退出排麦")); break;
        case 4: m_queueButton->setText(tr("下   播")); break;
        default: break;
        }
    }
}

// Rows go in a fixed order: the on-air anchor, waiting anchors numbered from 2, this client's
// pending application, then other applicants for identity 1 only. Users missing from the member
// model are skipped and the numbers close up, so with waiting ids A, B and C and B unknown, A gets
// 2 and C gets 3.
void YLiveQueueArea::buildLiveRows(int onAirSeconds)
{
    if (!m_liveOrderList)
        return;
    YLiveMgr *mgr = YLiveMgr::instance();
    const YUserInfoModel &model = mgr->m_memberModel;
    m_liveOrderList->clearWidgets();
    // Only the on-air row gets onAirSeconds; the other rows get the engine's full live time.
    if (const YUserInfo *onAir = model.user(mgr->m_liveUserId)) {
        auto *row = new YLiveListItem(onAir->nikeName(), onAirSeconds, 1, mgr->m_liveUserId);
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

// Makes the same choices as buildLiveRows() but without the member lookup, so a user it accepts
// that hasLiveRow() lacks is a row skipped for an unknown member.
bool YLiveQueueArea::liveListShows(const QString &userId) const
{
    const YLiveMgr *mgr = YLiveMgr::instance();
    return userId == mgr->m_liveUserId || mgr->m_liveList.contains(userId)
        || (mgr->m_micApplyPending && userId == ownId())
        || (mgr->m_identity == 1 && mgr->m_micApplicants.contains(userId));
}

bool YLiveQueueArea::hasLiveRow(const QString &userId) const
{
    // Callers test m_liveOrderList before they call this.
    for (QWidget *widget : m_liveOrderList->widgets()) {
        auto *row = qobject_cast<YLiveListItem *>(widget);
        if (row && row->userId() == userId)
            return true;
    }
    return false;
}

// at counts the rows already shown for entries before the user's entry, and that count is where
// the new row goes. With queue A, B, C and only A and C shown, B goes in at 1, between them. A
// user who is not in the queue, or who is already shown, gets nothing.
void YLiveQueueArea::addMissingMicRow(const QString &userId)
{
    const auto hasRow = [this](const QString &id) {
        return std::any_of(m_micRows.cbegin(), m_micRows.cend(),
                           [&id](const YMicListItem *row) { return row->userId() == id; });
    };
    const QVector<YLiveMgr::MicQueueEntry> &queue = YLiveMgr::instance()->m_micQueue;
    int at = 0; // rows keep the queue's order
    for (int e = 0; e < queue.size(); ++e) {
        if (queue.at(e).userId == userId) {
            if (!hasRow(userId))
                addMicRow(e, at);
            return;
        }
        at += hasRow(queue.at(e).userId) ? 1 : 0;
    }
}

// The lists usually arrive before the members they name (entering a room where
// an anchor is on air): build the rows that were left out once their members
// are known, without waiting for the next update.
void YLiveQueueArea::onMembersInserted(int first, int last)
{
    YLiveMgr *mgr = YLiveMgr::instance();
    const YUserInfoModel &model = mgr->m_memberModel;
    bool liveRowsMissing = false;
    for (int i = first; i <= last; ++i) {
        const QString id = model.index(i).data(YUserInfoModel::UserIdRole).toString();
        if (id.isEmpty())
            continue;
        // Live rows are only checked once a live list has arrived since the last reset. Mic rows
        // are filled in one member at a time, while the live rows are rebuilt once at the end.
        if (m_liveOrderList && m_liveListAge.isValid() && liveListShows(id) && !hasLiveRow(id))
            liveRowsMissing = true;
        if (m_micListAge.isValid())
            addMissingMicRow(id);
    }
    if (!liveRowsMissing)
        return;
    // The on-air countdown goes on from where it is, paused or not.
    int seconds = qMax(0, mgr->m_liveTime - int(m_liveListAge.elapsed() / 1000));
    bool paused = false;
    // Without an on-air row the seconds are the engine's live time less the whole seconds since
    // the list arrived, so 60 seconds with 12.7 elapsed gives 48. An existing on-air row for the
    // same anchor takes precedence, and its own count and running state carry over.
    for (QWidget *widget : m_liveOrderList->widgets()) {
        auto *row = qobject_cast<YLiveListItem *>(widget);
        if (row && row->order() == 1 && row->userId() == mgr->m_liveUserId) {
            seconds = row->secondsLeft();
            paused = !row->counting();
        }
    }
    // The rebuild replaces every row, which is why the old on-air row's state has to be read
    // before it.
    buildLiveRows(seconds);
    // startCountdown() has restarted the new on-air row, so a row that was paused is stopped again
    // through the slot the engine's mic-control signal uses. buildLiveRows() puts the on-air row
    // first, so only the front widget can be it.
    if (paused && !m_liveOrderList->widgets().empty()) {
        auto *onAir = qobject_cast<YLiveListItem *>(m_liveOrderList->widgets().front());
        if (onAir && onAir->order() == 1)
            onAir->sltControlMic(true);
    }
}

// State 2 joins the queue, 3 leaves it, and 4 leaves it and then goes off air through a step
// chained after the leave. A failure is logged under the message given for that state.
void YLiveQueueArea::onQueueButton()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    // The room id is copied, so the chained off-air step uses the room the click was made in.
    const QString roomId = mgr->m_roomId;
    switch (mgr->m_ownRoomState) {
    case 2:
        // In room mode 6 joining needs a host, so without a mic admin the request is refused here
        // and never sent.
        if (mgr->m_micAdminId.isEmpty() && mgr->m_roomMode == 6) {
            showInformationBox(tr("提示"), tr("没有主持人，不能申请排麦"));
            return;
        }
        logFailure(mgr->joinLiveList(roomId).then([] { qInfo().noquote() << QStringLiteral("添加到排播列表"); }),
                   QStringLiteral("申请排麦失败"));
        break;
    case 3:
        logFailure(mgr->leaveLiveList(roomId).then([] { qInfo().noquote() << QStringLiteral("从排播列表删除"); }),
                   QStringLiteral("退出排麦失败"));
        break;
    case 4:
        logFailure(mgr->leaveLiveList(roomId)
                       .then([roomId] {
                           qInfo().noquote() << QStringLiteral("从排播列表删除");
                           return YLiveMgr::instance()->goOffAir(roomId);
                       })
                       .then([] { qInfo().noquote() << QStringLiteral("公会直播间下播"); }),
                   QStringLiteral("下播失败"));
        break;
    default:
        break;
    }
}

void YLiveQueueArea::hideMicButtons()
{
    // Hides all four buttons; addMicRow() shows three of them again for a linked entry.
    for (QPushButton *button : {m_openAudMic.data(), m_closeAudMic.data(), m_disMicAud.data(), m_timeAddAud.data()}) {
        if (button)
            button->hide();
    }
}

void YLiveQueueArea::clearMicRows()
{
    // Each row leaves the layout and is hidden at once, while deleteLater() leaves the deletion
    // itself to the event loop.
    for (YMicListItem *row : qAsConst(m_micRows)) {
        if (m_micLayout)
            m_micLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_micRows.clear();
    // Invalidating the timer also stops onMembersInserted() from adding mic rows until
    // sltMicListUpdated() starts it again.
    m_micListAge.invalidate(); // until the next list, nothing to fill in
}

void YLiveQueueArea::sltMicListUpdated()
{
    // The buttons are hidden first, so only an entry that is still linked brings them back.
    hideMicButtons();
    clearMicRows();
    m_micListAge.start();
    YLiveMgr *mgr = YLiveMgr::instance();
    // Each row is appended at the current row count; entries with unknown members add no row, so a
    // row's position can be lower than its queue index.
    for (int e = 0; e < mgr->m_micQueue.size(); ++e)
        addMicRow(e, m_micRows.size());
    if (m_micListCount)
        m_micListCount->setText(QStringLiteral("(%1)").arg(mgr->m_micQueue.size()));
}

// The row of one entry of the engine's queue at row position `at`; none for a
// user who is not in the room (yet).
YMicListItem *YLiveQueueArea::addMicRow(int entryIndex, int at)
{
    YLiveMgr *mgr = YLiveMgr::instance();
    const YLiveMgr::MicQueueEntry &entry = mgr->m_micQueue.at(entryIndex);
    const YUserInfo *user = mgr->m_memberModel.user(entry.userId);
    if (!user || !m_micContainer || !m_micLayout)
        return nullptr;
    // States 1 and 4 count as this client being on air, which the row shows and which also decides
    // whether the buttons are offered.
    const bool anchorOnAir = mgr->m_ownRoomState == 1 || mgr->m_ownRoomState == 4;
    auto *row = new YMicListItem(entry.userId, user->nikeName(), entry.micType, anchorOnAir, m_micContainer);
    // Room kind 2 adds the member's waistcoat image, chosen by union job and sex.
    if (mgr->m_roomKind == 2)
        row->setWaistcoat(YRoomBadges::waistcoatPath(user->unionJobId(), user->sex()));
    m_micLayout->insertWidget(at, row);
    m_micRows.insert(at, row);
    // Status 2 is a linked entry whose remaining time is the entry's time less the whole seconds
    // since the list arrived, so 120 with 30.5 elapsed gives 90. Status 4 shows as waiting, and
    // any other status leaves the row as it was built.
    if (entry.status == 2) {
        row->setLinked(qMax(0, entry.micTime - int(m_micListAge.elapsed() / 1000)));
        // The three buttons for the linked user are offered only to an on-air anchor or to the
        // room's host.
        if (anchorOnAir || isRoomHost()) {
            for (QPushButton *button : {m_closeAudMic.data(), m_disMicAud.data(), m_timeAddAud.data()}) {
                if (button)
                    button->show();
            }
        }
    } else if (entry.status == 4) {
        row->setWaiting();
    }
    return row;
}

void YLiveQueueArea::sltHosterUpMicSuccess(QString userId)
{
    YUserInfo *user = YLiveMgr::instance()->m_memberModel.user(userId);
    if (!user || !m_avatars)
        return;
    // The host may leave before the avatar arrives: hold the seat, not the user.
    QPointer<YConnMicUserAvatars> avatars(m_avatars);
    const auto show = [avatars](const QString &path) {
        if (!avatars)
            return;
        avatars->setHostAvatar(path);
        avatars->show();
    };
    // The avatar path arrives asynchronously, and a failure only leaves the seat as it was.
    ignoreFailure(user->getLogo().then(show), "without its picture the seat stays as it was");
}

void YLiveQueueArea::sltHosterDownMicSuccess(QString)
{
    if (!m_avatars)
        return;
    m_avatars->hideHostAvatar();
    // Identity 1 sees an empty host seat in place of the removed avatar.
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
    // Only a link at position 1 changes the avatars; other positions and unknown users are
    // ignored.
    if (mgr->m_linkMicPosition != 1 || !user || !m_avatars)
        return;
    QPointer<YConnMicUserAvatars> avatars(m_avatars);
    const auto show = [avatars](const QString &path) {
        if (!avatars)
            return;
        avatars->setMicConnAvatar(path);
        avatars->show();
    };
    ignoreFailure(user->getLogo().then(show), "without its picture the seat stays as it was");
}

void YLiveQueueArea::sltAudienceDownMicSuccess(QString)
{
    if (m_avatars)
        m_avatars->hideMicConnAvatar();
}

void YLiveQueueArea::onHostSeatClicked()
{
    // An empty seat is taken by whoever clicks it, and a taken seat is released only by its
    // holder; clicks from anyone else do nothing.
    YLiveMgr *mgr = YLiveMgr::instance();
    if (mgr->m_micAdminId.isEmpty())
        mgr->hosterUpMic();
    else if (ownId() == mgr->m_micAdminId)
        mgr->hosterDownMic();
}
