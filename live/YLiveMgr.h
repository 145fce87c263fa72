#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

#include "QPromise.h"
#include "YProtoMsg.h"
#include "YLiveStates.h"
#include "YRoomAction.h"
#include "YUserInfoModel.h"
#include "YantoServerComm.h"

class QAbstractItemModel;
class YUserInfo;
struct YLiveImMessage;

template <typename T>
class YSingleton;

// The live-room engine: the one owner of the live SDK session and of the room the user
// is in. It sends the room's requests, turns broadcasts and chat into state and signals,
// and the window reads its members directly but changes them only through its
// operations. GUI thread only; the SDK's callbacks are handed over to this thread
// before they touch anything here.
class YLiveMgr final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveMgr)
    friend class YSingleton<YLiveMgr>;

public:
    struct UnionChannel
    {
        QString roomId;
        QString roomName;
    };
    struct UnionInfo
    {
        QString unionId;
        QString unionName;
        int logoTime = 0;
        bool isMember = false;
        QVector<UnionChannel> channels;
    };
    struct MicQueueEntry
    {
        QString userId;
        int status = 0;  // 2 linked, 4 waiting
        int micType = 0; // 1 voice, otherwise video
        int micTime = 0; // seconds
    };
    // One gift broadcast as the window shows it.
    struct SendGiftBroadCast
    {
        QString fromUserId;
        QString fromNickName;
        QString toUserId;
        QString toNickName;
        QString giftId;
        int type = 0;
        int giftNum = 0;
        int groupNum = 0;
        int income = 0;
        // How many were sent: two 32-bit factors never overflow 64 bits.
        qint64 totalCount() const { return qint64(giftNum) * groupNum; }
    };

    static YLiveMgr *instance();
    // Tests and the exit order: drops the engine; the next instance() makes a fresh one.
    static void destroyInstance();
    ~YLiveMgr() override;

    // ---- the live SDK session
    static void initLiveSdk();
    static void releaseLiveSdk();
    QtPromise::QPromise<void> loginLiveSdk();
    QtPromise::QPromise<void> logoutLiveSdk();
    QtPromise::QPromise<void> createSdkRoom(int sdkRoomId, const QString &roomId, const QString &role,
                                            qint64 authBits);
    QtPromise::QPromise<void> quitSdkRoom();
    QtPromise::QPromise<void> changeRole(const QString &role);
    void openCamera(const QString &cameraId);
    void closeCamera();

    // Own independent room of a user, and the number the SDK knows a room by.
    static QString roomTag(const QString &userId);
    static int sdkRoomId(const QString &roomId);
    // Users never shown as members or as entering a room.
    static bool isExcludedMemberId(const QString &userId);
    // A user id as the server gives them: a plain decimal number. Anything else names
    // nobody and is kept out of the lists.
    static bool isPlainUserId(const QString &userId);

    // ---- going live and leaving
    QtPromise::QPromise<void> openIndependentLive(const QString &title, const QString &position,
                                                  const QString &logoPath);
    QtPromise::QPromise<void> joinChannelRoom(const QString &roomId, const QString &unionId,
                                              const QString &title, const QString &password,
                                              const QString &logoPath);
    // Resolves once the room is left here, even when the server did not confirm in time
    // (sigRoomLeftLocally then; the server side is tried again in the background).
    QtPromise::QPromise<void> leaveRoom();
    // Leaves a room the server still has the user in from an earlier run. Resolves
    // true when the server confirmed within its wait; otherwise it is tried again in
    // the background like any leave, and held back while an open or join runs.
    QtPromise::QPromise<bool> leaveStaleRoom(const QString &roomId);
    // Calls off an open or join under way: it fails at its next step and undoes what the
    // server already did. Settles when that sequence has (at once when none runs).
    QtPromise::QPromise<void> cancelOpening();

    // ---- room entry requests
    QtPromise::QPromise<YantoServerResponse> canOpenLive();
    QtPromise::QPromise<YantoServerResponse> openLiveRoom(const QString &name, const QString &position,
                                                          const QString &logoPath);
    QtPromise::QPromise<QString> createLiveRoom(const QString &name, const QString &position,
                                                const QString &logoPath);
    QtPromise::QPromise<YantoServerResponse> enterRoom(const QString &roomId);
    QtPromise::QPromise<YantoServerResponse> enterUnionLiveRoom(const QString &roomId);
    QtPromise::QPromise<YantoServerResponse> getLiveRoomData(const QString &roomId);
    QtPromise::QPromise<YantoServerResponse> setMirror(bool flag);
    QtPromise::QPromise<YantoServerResponse> leaveRoomRequest(const QString &roomId);

    // ---- room actions
    QtPromise::QPromise<YantoServerResponse> roomAction(const QString &roomId, const QString &targetId,
                                                        int position, int actType);
    void acceptConnectMic(const QString &userId, int position);
    void refuseConnectMic(const QString &userId, int position);
    void disconnectMic(const QString &userId, int position);
    void closeUserMic(const QString &userId, int position);
    void releaseUserMic(const QString &userId, int position);
    void doubleMicTime(const QString &userId, int position);
    void doubleLiveTime(const QString &userId, int position);
    void agreeJoinLiveList(const QString &userId, int position);
    void refuseJoinLiveList(const QString &userId, int position);
    void removeFromLiveList(const QString &userId, int position);
    void putAnchorOnAir(const QString &userId, int position);
    void takeAnchorOffAir(const QString &userId, int position);
    void kickOut(const QString &userId, int position);
    void agreeHostPutOnAir();
    void refuseHostPutOnAir();
    QtPromise::QPromise<void> joinLiveList(const QString &roomId);
    QtPromise::QPromise<void> leaveLiveList(const QString &roomId);
    QtPromise::QPromise<void> goOffAir(const QString &roomId);

    // ---- moderation, host microphone, room options
    void forbidMsg(const QString &userId, const QString &roomId, bool flag);
    void hosterUpMic();
    void hosterDownMic();
    QtPromise::QPromise<void> setLiveRoomOpenMic(const QString &roomId, bool flag);
    QtPromise::QPromise<bool> getLiveRoomIsOpenMic(const QString &roomId);
    QtPromise::QPromise<void> setPrankStat(const QString &roomId, bool on);

    // ---- prank items
    QtPromise::QPromise<QStringList> getPrankList(const QString &anchorId);
    QtPromise::QPromise<QStringList> getMyPrankList();
    QtPromise::QPromise<YantoServerResponse> addPrank(const QString &item);
    QtPromise::QPromise<YantoServerResponse> delPrank(const QString &item);
    QtPromise::QPromise<void> clearPrankStat(const QString &roomId);

    // ---- gifts, stamps, bag, balances
    QtPromise::QPromise<YantoServerResponse> sendGift(const QString &userId, const QString &giftId,
                                                      int giftNum, const QString &roomId);
    QtPromise::QPromise<YantoServerResponse> sendPackageGift(const QString &userId, const QString &giftId,
                                                             int num, const QString &roomId);
    QtPromise::QPromise<YantoServerResponse> sendStamp(const QString &userId, const QString &stampId,
                                                       int stampActionType, const QString &roomId);
    QtPromise::QPromise<void> refreshBagGoods();
    QtPromise::QPromise<void> refreshDiamonds();
    QtPromise::QPromise<void> refreshIngots();

    // ---- chat in the SDK room
    void sendGroupMsg(const QString &text);
    void sendPrankMenu();
    void sendPrankItem(const QString &item);
    // The most UTF-8 bytes of element data one chat message may carry in the SDK room;
    // more is refused by the SDK (code 8040) or by its relay.
    static constexpr int MaxChatBytes = 8 * 1024;
    // A chat line of the user's own that settles with the SDK's answer: rejected with
    // the SDK's code and text when the line was not sent.
    QtPromise::QPromise<void> sendChatLine(const QString &text);
    // The SDK's send callbacks report here, on the engine's thread.
    void settleChatLine(quint64 sendId, int code, const QString &desc);
    // Dispatch of one received chat message; the SDK's callback hands it over to the
    // GUI thread and calls this.
    void dispatchImMessage(const YLiveImMessage &message);
    // The SDK dropped the room; its callback hands over to the GUI thread and calls this.
    void sdkRoomDisconnected();

    // ---- queries
    QtPromise::QPromise<void> refreshOnlineMembers();
    QtPromise::QPromise<void> refreshUnionOnlineMembers();
    QtPromise::QPromise<YantoServerResponse> getLiveRoomMicList(const QString &roomId);
    void refreshMicList();
    void refreshLiveList();
    QtPromise::QPromise<YantoServerResponse> getUnionChannelInfos();
    QtPromise::QPromise<void> loadUnionChannels();
    QtPromise::QPromise<void> loadMyChannels();
    QtPromise::QPromise<void> loadNameAndLogo();
    QtPromise::QPromise<QString> downloadLogo(int logoTime);
    QtPromise::QPromise<YantoServerResponse> getMyLiveUserInfo();
    QtPromise::QPromise<YantoServerResponse> getLiveUserInfo(const QString &userId, const QString &roomId);
    QtPromise::QPromise<YantoServerResponse> getUserCertification();
    // The own real-name certification state from getUserCertification (0 when the
    // answer has none); a refused exchange fails with its status.
    QtPromise::QPromise<int> certificationStatus();
    // Whether a member may not chat in the room, from getLiveUserInfo; fails when
    // the answer cannot be read.
    QtPromise::QPromise<bool> isMemberMuted(const QString &userId);
    void getOverLiveTotal();

    // ---- what the window decides
    void setIdentity(int identity); // YIdentity, chosen at sign-in
    void setLiveType(int liveType); // YLiveType, chosen before going live
    void setLogoPath(const QString &path);
    // The user picked someone to send gifts and stamps to: first in the list, once.
    void addReceiver(const QString &userId);
    // The own fans and today's popularity from a getMyLiveUserInfo answer.
    void takeFigures(const YProtoMsg &answer);
    void clearMembers();
    // A stamp broadcast: the member's new stamp, drawn by the member list too.
    void setMemberStamp(const QString &userId, int stampId);
    // The member list for a view to show; the engine alone fills it.
    QAbstractItemModel *memberItemModel();

private:
    // What the engine knows of the room and the user; the views below read it.
    struct State
    {
        QString liveRoomName;
        QString roomId;
        QString unionId;
        int logoTime = 0;
        QString logoPath;
        bool hasNameAndLogo = false;
        int onlineCount = 0;
        int friends = 0;
        int contribute = 0;
        int maxOnlineCount = 0;
        int diamondTotal = 0;
        int liveDiamond = 0;
        double ingots = 0;
        int newFriendCount = 0;
        int liveDuration = 0;
        bool micApplyPending = false;
        bool inRoom = false;
        QVector<UnionInfo> unionList;
        QList<QString> liveList;
        QString liveUserId;
        int liveTime = 0;
        QString micAdminId;
        QString controlMicId;
        int roomMode = -1;
        int roomKind = YRoomKind::None;
        int ownRoomState = YOwnRoomState::None;
        QList<QString> onAirIds;
        QVector<QPair<QString, int>> bagGoods;
        bool prankStat = false;
        int prank = 0;
        int rescue = 0;
        QList<QString> prankIds;
        QVector<int> prankNums;
        QString linkMicUserId;
        int linkMicPosition = 0;
        int identity = YIdentity::Anchor;
        int liveType = YLiveType::Beauty;
        QString sdkRole;
        QList<QString> micApplicants;
        YUserInfoModel memberModel;
        QString cameraId;
        QSharedPointer<QElapsedTimer> pElapsedTimer;
        QVector<MicQueueEntry> micQueue;
    };
    State m_state;
    // Tests set up a room in progress without running its sequences.
    friend struct YLiveMgrTestPeer;

public:
    // ---- state the window reads (declaration order is part of the design). The views
    // are const: only the engine changes its state, the window through the operations
    // below.
    const QString &m_liveRoomName = m_state.liveRoomName;
    const QString &m_roomId = m_state.roomId;
    const QString &m_unionId = m_state.unionId;
    const int &m_logoTime = m_state.logoTime;
    const QString &m_logoPath = m_state.logoPath;
    const bool &m_hasNameAndLogo = m_state.hasNameAndLogo;
    const int &m_onlineCount = m_state.onlineCount;
    const int &m_friends = m_state.friends;
    const int &m_contribute = m_state.contribute;
    const int &m_maxOnlineCount = m_state.maxOnlineCount;
    const int &m_diamondTotal = m_state.diamondTotal;
    const int &m_liveDiamond = m_state.liveDiamond;
    const double &m_ingots = m_state.ingots;
    const int &m_newFriendCount = m_state.newFriendCount;
    const int &m_liveDuration = m_state.liveDuration;
    const bool &m_micApplyPending = m_state.micApplyPending;
    const bool &m_inRoom = m_state.inRoom;
    const QVector<UnionInfo> &m_unionList = m_state.unionList;
    const QList<QString> &m_liveList = m_state.liveList;
    const QString &m_liveUserId = m_state.liveUserId;
    const int &m_liveTime = m_state.liveTime;
    const QString &m_micAdminId = m_state.micAdminId;
    const QString &m_controlMicId = m_state.controlMicId;
    const int &m_roomMode = m_state.roomMode;
    const int &m_roomKind = m_state.roomKind;
    const int &m_ownRoomState = m_state.ownRoomState;
    const QList<QString> &m_onAirIds = m_state.onAirIds;
    const QVector<QPair<QString, int>> &m_bagGoods = m_state.bagGoods;
    const bool &m_prankStat = m_state.prankStat;
    const int &m_prank = m_state.prank;
    const int &m_rescue = m_state.rescue;
    const QList<QString> &m_prankIds = m_state.prankIds;
    const QVector<int> &m_prankNums = m_state.prankNums;
    const QString &m_linkMicUserId = m_state.linkMicUserId;
    const int &m_linkMicPosition = m_state.linkMicPosition;
    const int &m_identity = m_state.identity;
    const int &m_liveType = m_state.liveType;
    const QString &m_sdkRole = m_state.sdkRole;
    const QList<QString> &m_micApplicants = m_state.micApplicants;
    const YUserInfoModel &m_memberModel = m_state.memberModel;
    const QString &m_cameraId = m_state.cameraId;
    const QSharedPointer<QElapsedTimer> &m_pElapsedTimer = m_state.pElapsedTimer;
    const QVector<MicQueueEntry> &m_micQueue = m_state.micQueue;

signals:
    void sigLoginLiveSuccess();
    void sigLoginLiveFailed(int code, QString desc);
    void sigLogoutLiveSuccess();
    void sigLogoutLiveFailed(int code, QString desc);
    void sigLiveSdkCreateRoomSuccess();
    void sigLiveSdkCreateRoomFailed(int code, QString desc);
    void sigLiveSdkQuitRoomSuccess();
    void sigLiveSdkQuitRoomFailed(int code, QString desc);
    void sigChangeRoleSuccess();
    void sigChangeRoleFailed(int code, QString desc);
    void sigCameraStreamStart(QString userId);
    void sigCameraStreamStop(QString userId);
    void sigOpenLive();
    void sigForceOffLine();
    void sigRoomDisconnect();
    // The room was left here although the server did not confirm it (its status, 0
    // when it did not answer in time).
    void sigRoomLeftLocally(int status);

    void sigBagGoodsInfoUpdate();
    void sigDiamondCountUpdate(int count);
    void sigIngotsCountUpdate(int count);

    void sigSendGiftBroadCast(YLiveMgr::SendGiftBroadCast gift);
    void sigAudienceUpMicSuccess(QString userId);
    void sigAudienceDownMicSuccess(QString userId);
    void sigAudienceCloseMicSuccess(QString userId);
    void sigAudienceOpenMicSuccess(QString userId);
    void sigHosterUpMicSuccess(QString userId);
    void sigHosterDownMicSuccess(QString userId);
    void sigApplyUpLive();
    void sigLiveRoomControlMic(bool control);
    void sigPrankDataUpdated();

    void sigRecvLiveRoomMsg(QString senderId, int timeStamp, QString strMsg, QString fansClubName);
    void sigSendOrRecvPrankMenu(QString userId);
    void sigSelectedPrankItem(QString userId, QString item);

    void sigMicListUpdated();
    void sigLiveListUpdated();
    void sigGetOverLiveTotalInfoFinished();

public slots:
    void sltRecvBroadCast(int protoId, YProtoMsgPtr pbMsg);
    void sltForceQuitYantoLivingRoom();
    void sltLevelLiveRoom(int status, YProtoMsgPtr pbMsg);
    void sltGetOverLiveTotalInfo(int status, YProtoMsgPtr pbMsg);

private:
    struct RoomData;
    struct OpenProgress;
    using ActionHandler = void (YLiveMgr::*)(const YProtoMsg &action, bool targetIsOwn);
    using BroadcastHandler = void (YLiveMgr::*)(const YProtoMsg &msg);

    YLiveMgr();

    static QString ownId();
    static RoomData readRoomData(const YProtoMsg &msg, bool withControlMic);
    // How often a broadcast has set each part of the room data; a snapshot read
    // before a broadcast came must not undo it.
    struct RoomDataStamps
    {
        quint64 micAdmin = 0;
        quint64 roomMode = 0;
        quint64 prank = 0;
    };
    void applyRoomData(const RoomData &data, const RoomDataStamps &readAt);
    void resetRoomState();
    // The open and join sequences: a serial per run, so calling one off does not hit
    // the next; each step gets the engine through openingEngine.
    quint64 beginOpening();
    static YLiveMgr *openingEngine(const QPointer<YLiveMgr> &self, quint64 serial);
    QtPromise::QPromise<void> createSignedInSdkRoom(int sdkRoom, const QString &roomId, const QString &role,
                                                    qint64 authBits, const std::shared_ptr<OpenProgress> &progress);
    QtPromise::QPromise<void> finishOpening(const QtPromise::QPromise<void> &sequence,
                                            const std::shared_ptr<OpenProgress> &progress, quint64 serial);
    // Resolves with the server's answer within ServerWaitMs (0 when none came);
    // a leave not confirmed by then goes on in the background.
    QtPromise::QPromise<int> leaveServerSide(const QString &roomId);
    void leaveServerLater(const QString &roomId, const QtPromise::QPromise<YantoServerResponse> &pending);
    void retryServerLeave(const QString &roomId, int attemptsLeft);
    void logAction(const QString &preLog, const QString &userId, int actType, const QString &targetId,
                   int position, const QString &success, const QString &failure,
                   void (YLiveMgr::*after)());
    QtPromise::QPromise<void> memberChain(bool unionRoom);
    // Whether the callback also runs when another fetch added the user first.
    enum class IfAddedMeanwhile { Skip, Run };
    void fetchMember(const QString &userId, const std::function<void(YLiveMgr *)> &onAdded,
                     IfAddedMeanwhile meanwhile = IfAddedMeanwhile::Skip);

    // Broadcast dispatch (tables built once from the proto-id map).
    void buildDispatchTables();
    void onEnterRoom(const YProtoMsg &msg);
    void onLeaveRoom(const YProtoMsg &msg);
    void onRoomAction(const YProtoMsg &msg);
    void onSendGift(const YProtoMsg &msg);
    void onManagerMic(const YProtoMsg &msg);
    // Who holds the host seat, as its broadcast or the own seat request's answer says.
    void applyHostSeat(bool up, const QString &managerId);
    void onUpdatePrankData(const YProtoMsg &msg);
    void onControlMic(const YProtoMsg &msg);
    void onUpdateRoomMode(const YProtoMsg &msg);
    void actMicListChanged(const YProtoMsg &action, bool targetIsOwn);
    void actAudienceRefused(const YProtoMsg &action, bool targetIsOwn);
    void actLeftMicQueue(const YProtoMsg &action, bool targetIsOwn);
    void actAudienceUpMic(const YProtoMsg &action, bool targetIsOwn);
    void actAudienceDownMic(const YProtoMsg &action, bool targetIsOwn);
    void actAnchorOnAir(const YProtoMsg &action, bool targetIsOwn);
    void actAnchorOffAir(const YProtoMsg &action, bool targetIsOwn);
    void actJoinedLiveList(const YProtoMsg &action, bool targetIsOwn);
    void actLeftLiveList(const YProtoMsg &action, bool targetIsOwn);
    void actLiveTimeDoubled(const YProtoMsg &action, bool targetIsOwn);
    void actHostPutsOnAir(const YProtoMsg &action, bool targetIsOwn);
    void actLiveOpened(const YProtoMsg &action, bool targetIsOwn);
    void actLiveClosed(const YProtoMsg &action, bool targetIsOwn);
    void actMicApplied(const YProtoMsg &action, bool targetIsOwn);
    void actMicApplyAgreed(const YProtoMsg &action, bool targetIsOwn);
    void actMicApplyRefused(const YProtoMsg &action, bool targetIsOwn);
    void actUserMicClosed(const YProtoMsg &action, bool targetIsOwn);
    void actUserMicOpened(const YProtoMsg &action, bool targetIsOwn);
    void actMicTimeDoubled(const YProtoMsg &action, bool targetIsOwn);
    void settleMicApplication(const QString &targetId, bool targetIsOwn);

    // A burst of broadcasts asks for the same list many times: one request in flight,
    // at most one more queued behind it.
    struct RefreshGate
    {
        bool inFlight = false;
        bool queued = false;
    };
    // True when the caller should send now; otherwise the refresh is queued.
    static bool enterGate(RefreshGate &gate);
    // The request settled: true when a queued refresh should go now.
    static bool leaveGate(RefreshGate &gate);
    RefreshGate m_micListGate;
    RefreshGate m_liveListGate;
    // Detail fetches in flight by user id, with the callbacks waiting for each.
    struct MemberFetch;
    QHash<QString, std::shared_ptr<MemberFetch>> m_memberFetches;
    // Own chat lines waiting for the SDK's answer, by send id.
    QHash<quint64, std::function<void(int, const QString &)>> m_chatSends;
    quint64 m_lastChatSend = 0;

    QHash<int, BroadcastHandler> m_broadcastHandlers;
    QHash<int, ActionHandler> m_actionHandlers;
    bool m_tablesBuilt = false;
    RoomDataStamps m_roomDataStamps;
    quint64 m_openSerial = 0;
    bool m_openCancelled = false;
    QtPromise::QPromise<void> m_opening = QtPromise::QPromise<void>::resolve();
    // A room left here whose server side is still being tried.
    QString m_pendingLeaveRoomId;
    // That leave, held back while an open runs: taken up again if the open fails.
    QString m_heldLeaveRoomId;
};

Q_DECLARE_METATYPE(YLiveMgr::SendGiftBroadCast)

// A received chat message, copied out of the SDK's own structures so it can cross to
// the GUI thread.
struct YLiveImMessage
{
    struct Element
    {
        int type = 0; // 0 text, 1 custom
        QByteArray data;
    };
    QString senderId;
    qint64 time = 0;
    QVector<Element> elements;
};
Q_DECLARE_METATYPE(YLiveImMessage)
