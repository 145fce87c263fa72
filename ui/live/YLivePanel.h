#pragma once

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "VideoRender.h"
#include "YConnMicUserAvatars.h"
#include "YHosterLivePanel.h"
#include "YLiveMgr.h"
#include "YLiveNotifyBar.h"
#include "YLiveRoomMemberDelegate.h"
#include "YOpenLiveOptions.h"
#include "YOverLiveTotalInfo.h"
#include "YPrankOptionPanel.h"
#include "YUnionLivePanel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class YLiveAudioBar;
class YLiveFeedArea;
class YLiveQueueArea;
class YLiveVideoArea;
class YPrankCounter;
class YRoomOptionPanel;
struct YantoPromiseError;
namespace Ui {
class YLivePanel;
}

// The main window: the signed-in anchor or host goes live, watches the room and
// leaves it here. The window only reads the engine's state, calls its operations
// and follows its signals; each area of the window (video, audio, feeds, queues)
// lives in its own class, gets the form's widgets it works on and follows the
// engine itself. The window's slots of those areas only hand on to them. The open
// and close flows are in YLivePanelOpen.cpp and YLivePanelClose.cpp.
class YLivePanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLivePanel)
    friend class YRoomWiring; // binds the engine's feed signals to the slots below

public:
    explicit YLivePanel(QWidget *parent = nullptr);
    ~YLivePanel() override;

    // Puts the panels, buttons and floating widgets where they belong over the
    // video area; runs on every show, move, resize and activation.
    void placeOverlays();
    void refreshCameraList();

    // Asks for the cover picture's file; a file dialog unless a test sets another.
    using FileChooser = std::function<QString(QWidget *parent)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // The delay before the main render is repainted after leaving a room.
    static constexpr int RepaintDelayMs = 10;
    // How long closing the window waits for the sign-out before it closes anyway.
    static constexpr int SignOutWaitMs = 3000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

protected slots:
    void sltShowUserInfo();
    void sltOpenMicroPhone();
    void sltCloseMicroPhone();
    void sltSendGroupMsg();
    void sltOpenOrCloseSystemSound(int state);
    void sltSystemVoiceValue(int value);
    void sltOpenOrCloseMicroPhone(int state);
    void sltMicroPhoneVoiceValue(int value);
    void sltSystemVoiceCatchValue(int value);
    void sltOpenLive();
    void sltCloseLive();
    void sltCloseUnionLive();
    void sltNewLiveRoomMsg(QString senderId, int timeStamp, QString msg, QString fansClubName);
    void sltRecvBroadCast(int protoId, YProtoMsgPtr msg);
    void sltMaxOrNormal();
    void sltSendGiftBroadCast(YLiveMgr::SendGiftBroadCast gift);
    void sltSetPanelStatusInOpenLive();
    void sltSetPanelStatusInCloseLive();
    void sltOpenAnchorOptionPanel();
    void sltOpenHosterOptionPanel();
    void sltForceOffLine();
    void sltRoomDisconnect();
    void sltClose();
    void sltMicListUpdated();
    void sltLiveListUpdated();
    void sltAudienceUpMicSuccess(QString userId);
    void sltAudienceDownMicSuccess(QString userId);
    void sltHosterUpMicSuccess(QString userId);
    void sltHosterDownMicSuccess(QString userId);
    void sltSwitchCam(int index);
    void sltOpenUnionLive();
    void sltCameraStreamStart(QString userId);
    void sltCameraStreamStop(QString userId);
    void sltSendOrRecvPrankMenu(QString userId);
    void sltSelectedPrankItem(QString userId, QString item);
    void sltApplyUpLive();
    void sltLiveRoomControlMic(bool controlled);
    void sltHosterJoinRoom();

private:
    // Construction steps.
    void buildFrame();
    void placeChildPanels();
    void findOptionChildren();
    void wireHandlers();
    void setUpOpenAndCloseButtons();
    void setUpMemberList();
    void applySkinScrollBars();
    void fetchLiveUserInfo();

    // Handlers wired in the constructor.
    void onOpenButton();
    void onCloseButton();
    void onRoomOptions();
    void onPrankDataUpdated();
    void chooseLogo();
    QString askForLogoFile();

    // The open and close flows.
    void joinChosenChannel(const char *who, int unionRow, int channelRow, bool takeHostSeat);
    void afterChannelJoined(bool takeHostSeat);
    void connectLiveSignals();
    void disconnectLiveSignals();
    // Leaves the room and then shows the summary (own room, asked by the user) or the
    // closed state.
    void leaveAndShow(bool ownRoom, bool forced);
    void afterLeaving(bool ownRoom);
    // The error box of an open or join that failed.
    static void showOpenFailure(const YantoPromiseError &error);
    void showOwnAvatar(const QString &path);
    void setMicButtonsHidden();

    std::unique_ptr<Ui::YLivePanel> m_ui;
    YLiveMgr *m_live = nullptr;

    VideoRender *m_mainRender = nullptr;
    VideoRender m_auxRender;
    YOpenLiveOptions m_openLiveOptions;
    QPushButton m_openButton;
    QPushButton m_closeButton;
    QPushButton *m_openLive = nullptr;
    QLineEdit *m_liveTitle = nullptr;
    QLabel *m_liveLogo = nullptr;
    QComboBox *m_camera = nullptr;
    QRadioButton *m_independMode = nullptr;
    QRadioButton *m_unionMode = nullptr;
    QRadioButton *m_beautyLive = nullptr;
    QRadioButton *m_gameLive = nullptr;
    YUnionLivePanel m_unionLivePanel;
    YHosterLivePanel m_hosterLivePanel;
    YOverLiveTotalInfo m_overLiveTotalInfo;
    YLiveNotifyBar m_notifyBar;
    YConnMicUserAvatars m_avatars;
    YLiveRoomMemberDelegate m_memberDelegate;
    QPushButton m_prankButton;
    // Floating windows (the avatars above too) follow the one rule of YOwnerlessWindows.h.
    std::unique_ptr<YPrankCounter> m_prankCounter;
    // Windows opened from a button, made when first opened.
    std::unique_ptr<YPrankOptionPanel> m_prankOptionPanel;
    std::unique_ptr<YRoomOptionPanel> m_roomOptionPanel;

    // The areas; they hold pointers into the widgets above, so they are declared
    // after them and go first.
    std::unique_ptr<YLiveVideoArea> m_video;
    std::unique_ptr<YLiveAudioBar> m_audio;
    std::unique_ptr<YLiveFeedArea> m_feeds;
    std::unique_ptr<YLiveQueueArea> m_queue;

    QList<QMetaObject::Connection> m_liveConnections;
    // A press while a request chain of the same button is running starts nothing.
    bool m_optionsPending = false;
    bool m_openPending = false;
    bool m_leavePending = false;
    // The last leave was done here without the server's word (the engine said so).
    bool m_leftLocally = false;
    bool m_closing = false;
    FileChooser m_chooseFile;
};
