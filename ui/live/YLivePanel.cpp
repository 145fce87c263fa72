/*
 * The live window: it builds its frame and overlay widgets, hands the video, audio, feed and queue
 * work to area objects that hold pointers into the form, and switches between the open and closed
 * states. The constructor's order matters, because each step uses what the steps before it made,
 * and the closed state it ends in calls the queue area and the prank counter. Overlays are placed
 * again on every move, resize, show, window activation and change of state. Most slots only pass
 * on to the area that owns the widgets.
 */
#include "YLivePanel.h"
#include "ui_YLivePanel.h"

#include "YBackdrop.h"
#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YLiveAudioBar.h"
#include "YLiveFeedArea.h"
#include "YLiveOverlays.h"
#include "YLiveQueueArea.h"
#include "YLiveVideoArea.h"
#include "YModelMgr.h"
#include "YPicture.h"
#include "YPictureGuard.h"
#include "YPrankCounter.h"
#include "YPromiseFailureLog.h"
#include "YResultCode.h"
#include "YRoomOptionPanel.h"
#include "YShownText.h"
#include "YSkinFiles.h"
#include "YStyledBackground.h"
#include "YantoPromiseError.h"
#include "YantoServerBroadCast.h"

#include <QBitmap>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>

using QtPromise::QPromise;

namespace {

// The form's widgets each area works on: a renamed widget fails the build here.
YLiveAudioBar::Widgets audioWidgets(const Ui::YLivePanel &ui)
{
    // Copies the form's pointers into the area's widget set; the form still owns the widgets.
    YLiveAudioBar::Widgets widgets;
    widgets.sound = ui.horizontalSlider_sound;
    widgets.microPhone = ui.checkBox_microPhone;
    widgets.microPhoneLevel = ui.horizontalSlider_microPhone;
    widgets.soundCatch = ui.checkBox_soundCatch;
    widgets.soundCatchLevel = ui.horizontalSlider_soundCatch;
    return widgets;
}

YLiveFeedArea::Widgets feedWidgets(const Ui::YLivePanel &ui)
{
    YLiveFeedArea::Widgets widgets;
    widgets.publicMsg = ui.widget_publicMsg;
    widgets.liveRoomChat = ui.widget_liveRoomChat;
    widgets.editMsg = ui.textEdit_editMsg;
    widgets.sendMsg = ui.pushButton_sendMsg;
    widgets.todayPop = ui.label_todayPop;
    widgets.onLineNum = ui.label_onLineNum;
    return widgets;
}

// The avatar strip does not come from the form, so the caller passes it in.
YLiveQueueArea::Widgets queueWidgets(const Ui::YLivePanel &ui, YConnMicUserAvatars *avatars)
{
    YLiveQueueArea::Widgets widgets;
    widgets.liveOrderList = ui.widget_liveOrderList;
    widgets.liveListCount = ui.label_liveListCount;
    widgets.unionLiveButton = ui.pushButton_unionLiveButton;
    widgets.micListCantainer = ui.widget_micListCantainer;
    widgets.micListCount = ui.label_micListCount;
    widgets.openAudMic = ui.pushButton_openAudMic;
    widgets.closeAudMic = ui.pushButton_closeAudMic;
    widgets.disMicAud = ui.pushButton_disMicAud;
    widgets.timeAddAud = ui.pushButton_timeAddAud;
    widgets.avatars = avatars;
    return widgets;
}

} // namespace

// The options panel's children are looked up before the video area is built, because that area
// takes the camera chooser and the open button. The areas are created before the closed state is
// entered in step 9, which reaches the queue area.
YLivePanel::YLivePanel(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YLivePanel>())
    , m_live(YLiveMgr::instance())
{
    // 1. Form, frame and title strip.
    buildFrame();

    // 2. The two renders: the form's main one and the small one in its corner.
    m_mainRender = m_ui->widget_camera;
    // Centred and unscaled; the mark goes while a card covers the middle.
    m_mainRender->setBackdrop([render = m_mainRender](QPainter &painter, const QRect &area) {
        // For an area at (0,0) of 640x360 and a 200x100 picture, the top left comes out at
        // (220,130).
        const QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, YBackdrop::cameraSize(), area);
        // An unset property reads as false, so the mark is painted until something sets
        // coveredByCard.
        YBackdrop::paintCamera(painter, placed.topLeft(), !render->property("coveredByCard").toBool());
    });
    m_auxRender.setParent(m_ui->widget_cameraContainer);
    m_auxRender.setObjectName(QStringLiteral("widget_auxCamera"));
    // A 90x160 portrait frame; place() keeps it 20 pixels from the video area's right and bottom
    // edges.
    m_auxRender.setFixedSize(90, 160);
    m_auxRender.hide();

    // 3. Frames reach the renders from the SDK's threads through the video area;
    // the camera chooser it drives is the options panel's.
    findOptionChildren();
    YLiveVideoArea::Widgets video;
    video.mainRender = m_mainRender;
    video.auxRender = &m_auxRender;
    video.camera = m_camera;
    video.openLive = m_openLive;
    m_video = std::make_unique<YLiveVideoArea>(video, this);

    // 4. Panels over the window, floating widgets, prank widgets.
    placeChildPanels();

    // 5. Handlers, open and close buttons, the areas of the form.
    setUpOpenAndCloseButtons();
    m_audio = std::make_unique<YLiveAudioBar>(audioWidgets(*m_ui), this);
    m_feeds = std::make_unique<YLiveFeedArea>(feedWidgets(*m_ui), this);
    m_queue = std::make_unique<YLiveQueueArea>(queueWidgets(*m_ui, &m_avatars), this);
    // Connected only after the areas exist, because the slots wired here hand work on to them.
    wireHandlers();

    // 6. Members of the room.
    setUpMemberList();

    // 7. The skin's scroll bars, when the skin has them.
    applySkinScrollBars();

    // 8. Watched widgets; the summary returns the window to its closed state.
    m_ui->widget_cameraContainer->installEventFilter(this);
    m_ui->textEdit_editMsg->installEventFilter(this);
    if (m_liveLogo)
        m_liveLogo->installEventFilter(this);
    // Accepting the summary runs the closed state, which also hides the summary.
    connect(&m_overLiveTotalInfo, &QDialog::accepted, this, &YLivePanel::sltSetPanelStatusInCloseLive);
    // A child of the video area rather than a window of its own, so it sits centred over the video.
    m_overLiveTotalInfo.setParent(m_ui->widget_cameraContainer, Qt::Widget);
    m_overLiveTotalInfo.hide();

    // 9. Header, cameras, closed state.
    sltShowUserInfo();
    // The closed state below needs the queue area and the prank counter, and both exist by now.
    refreshCameraList();
    sltSetPanelStatusInCloseLive();

    // 10. Feed limits (the queue area gave the mic list its layout).
    m_ui->widget_publicMsg->setMaxCount(50);
    m_ui->widget_liveRoomChat->setMaxCount(110);

    // 11. Fans and today's popularity.
    fetchLiveUserInfo();
}

// Clearing the areas in the body makes their order of destruction independent of the order the
// members are declared in.
YLivePanel::~YLivePanel()
{
    // The areas hold pointers into the widgets and the renders: they go first.
    m_queue.reset();
    m_feeds.reset();
    m_audio.reset();
    m_video.reset();
}

// ---- construction steps

void YLivePanel::buildFrame()
{
    // Flags before the form: set afterwards, they reparent the window, which
    // re-polishes every child against the style sheet a second time.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    // Builds the form's widgets as children of this window.
    m_ui->setupUi(this);
    // The one main window: closing it ends it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The ground covers every pixel, so the window need not be cleared first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_ui->widget_title->setFollowed(this);
    // The own nick name comes from the server: shown as text, never as markup.
    m_ui->label_liveRoomName->setTextFormat(Qt::PlainText);
    m_ui->label_liveMasterName->setTextFormat(Qt::PlainText);
    // The window watches itself, so activation reaches eventFilter() and places the overlays
    // again.
    installEventFilter(this);
    connect(m_ui->pushButton_min, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_ui->pushButton_max, &QPushButton::clicked, this, &YLivePanel::sltMaxOrNormal);
    connect(m_ui->pushButton_close, &QPushButton::clicked, this, &YLivePanel::sltClose);
}

void YLivePanel::placeChildPanels()
{
    // These panels are children of the window, so they are placed by the window's size.
    m_openLiveOptions.setParent(this);
    m_unionLivePanel.setParent(this);
    m_hosterLivePanel.setParent(this);
    m_openLiveOptions.hide();
    m_unionLivePanel.hide();
    m_hosterLivePanel.hide();
    // Placed later as a 30-pixel strip across the top of the video area.
    m_notifyBar.setParent(m_ui->widget_cameraContainer);

    // The avatars float over the video as a frameless window of their own.
    m_avatars.setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    m_avatars.setAttribute(Qt::WA_TranslucentBackground);
    m_avatars.setFixedWidth(60);
    m_avatars.hide();

    // A child of the feed, so it scrolls and moves with the feed.
    m_prankButton.setParent(m_ui->widget_publicMsg);
    m_prankButton.setObjectName(QStringLiteral("pushButton_prank"));
    m_prankButton.setFixedSize(44, 44);
    m_prankButton.setCursor(Qt::PointingHandCursor);
    m_prankButton.setStyleSheet(QStringLiteral("border-image: url(:/live_ic_zgcd.png);"));
    m_prankButton.setToolTip(tr("整蛊"));

    // No parent: a window of its own, owned by the unique_ptr.
    m_prankCounter = std::make_unique<YPrankCounter>();
    m_prankCounter->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    m_prankCounter->setAttribute(Qt::WA_TranslucentBackground);
    m_prankCounter->hide();
}

void YLivePanel::findOptionChildren()
{
    // findChild searches recursively and returns null when no child of that type has the name.
    m_openLive = m_openLiveOptions.findChild<QPushButton *>(QStringLiteral("pushButton_openLive"));
    m_liveTitle = m_openLiveOptions.findChild<QLineEdit *>(QStringLiteral("lineEdit_liveTitle"));
    m_liveLogo = m_openLiveOptions.findChild<QLabel *>(QStringLiteral("label_liveLogo"));
    m_camera = m_openLiveOptions.findChild<QComboBox *>(QStringLiteral("comboBox_camera"));
    m_independMode = m_openLiveOptions.findChild<QRadioButton *>(QStringLiteral("radioButton_independMode"));
    m_unionMode = m_openLiveOptions.findChild<QRadioButton *>(QStringLiteral("radioButton_unionMode"));
    m_beautyLive = m_openLiveOptions.findChild<QRadioButton *>(QStringLiteral("radioButton_beautyLive"));
    m_gameLive = m_openLiveOptions.findChild<QRadioButton *>(QStringLiteral("radioButton_gameLive"));
}

void YLivePanel::setUpOpenAndCloseButtons()
{
    // Children of the video area; place() sets their positions.
    m_openButton.setParent(m_ui->widget_cameraContainer);
    m_openButton.setObjectName(QStringLiteral("pushButton_openLiveOption"));
    m_openButton.setText(tr("开始直播"));
    m_openButton.setFixedSize(200, 40);
    m_openButton.setCursor(Qt::PointingHandCursor);

    m_closeButton.setParent(m_ui->widget_cameraContainer);
    m_closeButton.setObjectName(QStringLiteral("pushButton_closeLive"));
    m_closeButton.setText(tr("退出房间"));
    m_closeButton.setFixedSize(60, 26);
    m_closeButton.setCursor(Qt::PointingHandCursor);
}

void YLivePanel::wireHandlers()
{
    YLiveMgr *live = m_live;
    connect(live, &YLiveMgr::sigPrankDataUpdated, this, &YLivePanel::onPrankDataUpdated);
    connect(&m_prankButton, &QPushButton::clicked, this, [this] {
        // The panel opens only when the room kind is non-zero. It is made once, kept and shown
        // again on later clicks.
        if (m_live->m_roomKind != 0) {
            if (!m_prankOptionPanel)
                m_prankOptionPanel = std::make_unique<YPrankOptionPanel>();
            // Puts the panel's centre on the window's: a window centred at global (960,540) and a
            // 400x300 panel, whose rect centre is (199,149), give (761,391).
            m_prankOptionPanel->move(mapToGlobal(rect().center()) - m_prankOptionPanel->rect().center());
            m_prankOptionPanel->show();
            m_prankOptionPanel->raise();
        }
    });
    connect(m_ui->pushButton_roomOptions, &QPushButton::clicked, this, &YLivePanel::onRoomOptions);
    if (m_beautyLive)
        connect(m_beautyLive, &QRadioButton::toggled, this, [this](bool checked) {
            // toggled fires for the radio being unchecked too; only the checked one sets the type.
            if (checked)
                m_live->setLiveType(YLiveType::Beauty);
        });
    if (m_gameLive)
        connect(m_gameLive, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                m_live->setLiveType(YLiveType::Game);
        });
    connect(&m_openButton, &QPushButton::clicked, this, &YLivePanel::onOpenButton);
    connect(&m_closeButton, &QPushButton::clicked, this, &YLivePanel::onCloseButton);

    // Going back from a choosing panel.
    if (auto *hide = m_openLiveOptions.findChild<QPushButton *>(QStringLiteral("pushButton_hide")))
        connect(hide, &QPushButton::clicked, this, [this] {
            m_openLiveOptions.hide();
            m_openButton.show();
        });
    if (auto *back = m_hosterLivePanel.findChild<QPushButton *>(QStringLiteral("pushButton_hosterGoBack")))
        connect(back, &QPushButton::clicked, this, [this] {
            m_hosterLivePanel.hide();
            m_openButton.show();
        });
    if (auto *back = m_unionLivePanel.findChild<QPushButton *>(QStringLiteral("pushButton_backToLiveOption")))
        connect(back, &QPushButton::clicked, this, [this] {
            m_openLiveOptions.show();
            m_unionLivePanel.hide();
        });

    // Buttons that start a flow.
    if (m_openLive)
        connect(m_openLive, &QPushButton::clicked, this, &YLivePanel::sltOpenLive);
    if (auto *button = m_unionLivePanel.findChild<QPushButton *>(QStringLiteral("pushButton_openUnionLive")))
        connect(button, &QPushButton::clicked, this, &YLivePanel::sltOpenUnionLive);
    if (auto *button = m_hosterLivePanel.findChild<QPushButton *>(QStringLiteral("pushButton_hosterJoinRoom")))
        connect(button, &QPushButton::clicked, this, &YLivePanel::sltHosterJoinRoom);

    // The engine; the areas follow what is theirs themselves.
    connect(&YModelMgr::instance()->self(), &YUserInfo::sigDataChanged, this, &YLivePanel::sltShowUserInfo);
    connect(live, &YLiveMgr::sigForceOffLine, this, &YLivePanel::sltForceOffLine);
    connect(live, &YLiveMgr::sigRoomDisconnect, this, &YLivePanel::sltRoomDisconnect);
    connect(live, &YLiveMgr::sigRoomLeftLocally, this, [this](int) { m_leftLocally = true; });
    connect(live, &YLiveMgr::sigApplyUpLive, this, &YLivePanel::sltApplyUpLive);
    connect(live, &YLiveMgr::sigLiveRoomControlMic, this, &YLivePanel::sltLiveRoomControlMic);
}

void YLivePanel::setUpMemberList()
{
    QListView *members = m_ui->listView_members;
    // The model belongs to the live manager; the view only displays it.
    members->setModel(m_live->memberItemModel());
    members->setSelectionMode(QAbstractItemView::NoSelection);
    members->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate is a member, because the view does not take ownership of it.
    members->setItemDelegate(&m_memberDelegate);
}

void YLivePanel::applySkinScrollBars()
{
    const QString style = ySkinStyleSheet(QStringLiteral("/qss/scrollbar.qss"));
    // An empty sheet means the skin has none, and the default scroll bars stay.
    if (style.isEmpty())
        return;
    m_ui->textEdit_editMsg->verticalScrollBar()->setStyleSheet(style);
    m_ui->listView_members->verticalScrollBar()->setStyleSheet(style);
}

void YLivePanel::fetchLiveUserInfo()
{
    // The window deletes itself on close, so the reply checks that it still exists before touching
    // it.
    QPointer<YLivePanel> self(this);
    const QPromise<void> shown = m_live->getMyLiveUserInfo()
        .then([self](const YantoServerResponse &response) {
            // The failure is thrown before the window check, so a failed request is still logged
            // after the window has closed.
            if (response.status != YResultCode::Success || !response.msg)
                throw YantoPromiseError{QString(), response.status};
            if (!self)
                return;
            YLiveMgr *live = self->m_live;
            // The figures are stored in the manager first; the labels show the stored values.
            live->takeFigures(*response.msg);
            self->m_ui->label_fans->setText(QString::number(live->m_friends));
            self->m_ui->label_todayPop->setText(QString::number(live->m_contribute));
        });
    logFailure(shown, QStringLiteral("获取主播信息失败"), FailureLog::InfoTextOnly);
}

// ---- handlers wired in the constructor

void YLivePanel::onOpenButton()
{
    // Identity 0 opens the anchor options and 1 opens the hoster panel; any other value only shows
    // a message.
    switch (m_live->m_identity) {
    case 0:
        sltOpenAnchorOptionPanel();
        break;
    case 1:
        sltOpenHosterOptionPanel();
        break;
    default:
        showInformationBox(tr("未知模式"), tr("未知模式"));
        break;
    }
}

void YLivePanel::onCloseButton()
{
    // Room state 1 closes an independent room and 2 a union room; any other state only shows a
    // notice.
    switch (m_live->m_ownRoomState) {
    case 1:
        qInfo().noquote() << QStringLiteral("退出独立直播间");
        sltCloseLive();
        break;
    case 2:
        qInfo().noquote() << QStringLiteral("退出公会直播间");
        sltCloseUnionLive();
        break;
    default:
        showInformationBox(tr("提示"), tr("清先退出排麦或下播"));
        break;
    }
}

void YLivePanel::onRoomOptions()
{
    // The panel opens only when the room kind is non-zero.
    if (m_live->m_roomKind == 0)
        return;
    if (!m_roomOptionPanel)
        m_roomOptionPanel = std::make_unique<YRoomOptionPanel>();
    // The reply may arrive after the panel has been deleted, so it is watched.
    QPointer<YRoomOptionPanel> panel(m_roomOptionPanel.get());
    const QPromise<void> asked = m_live->getLiveRoomIsOpenMic(m_live->m_roomId)
        .then([panel](bool open) {
            if (panel)
                panel->setConnMicChecked(open);
        });
    logFailure(asked, QStringLiteral("获取连麦开关失败"));
    // The prank switch is set at once, while the connect-mic switch waits for its reply.
    m_roomOptionPanel->setPkCountChecked(m_live->m_prankStat);
    // A window of its own: put it over the middle of this one.
    m_roomOptionPanel->move(mapToGlobal(rect().center()) - m_roomOptionPanel->rect().center());
    m_roomOptionPanel->show();
    m_roomOptionPanel->raise();
}

void YLivePanel::onPrankDataUpdated()
{
    if (m_live->m_prankStat) {
        m_prankCounter->show();
        // The counter is placed as it is shown, at (10,10) of the video area in screen
        // coordinates.
        placeOverlays();
    } else {
        m_prankCounter->hide();
    }
}

// ---- overlays, events

void YLivePanel::placeOverlays()
{
    // Built anew on each call from the current members; nothing is kept between calls.
    YLiveOverlays overlays;
    overlays.window = this;
    overlays.container = m_ui->widget_cameraContainer;
    overlays.windowPanels = {&m_openLiveOptions, &m_unionLivePanel, &m_hosterLivePanel};
    overlays.openButton = &m_openButton;
    overlays.closeButton = &m_closeButton;
    overlays.summary = &m_overLiveTotalInfo;
    overlays.notifyBar = &m_notifyBar;
    overlays.auxRender = &m_auxRender;
    overlays.avatars = &m_avatars;
    overlays.publicMsg = m_ui->widget_publicMsg;
    overlays.prankButton = &m_prankButton;
    overlays.prankCounter = m_prankCounter.get();
    overlays.place();
}

bool YLivePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->textEdit_editMsg && event->type() == QEvent::KeyPress) {
        // Return sends; the keypad's Enter only breaks the line.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return)
            m_ui->pushButton_sendMsg->click();
        // The press is not consumed, so after the send click the edit still receives the Return
        // key.
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_liveLogo && m_liveLogo && event->type() == QEvent::MouseButtonPress) {
        chooseLogo();
        // Returning true keeps the label from handling the press itself.
        return true;
    }
    if (watched == this && event->type() == QEvent::WindowActivate)
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void YLivePanel::paintEvent(QPaintEvent *event)
{
    {
        // The painter is scoped so it ends before yPaintStyledBackground paints the same widget.
        QPainter painter(this);
        YBackdrop::paintWindow(painter, rect());
    }
    yPaintStyledBackground(this);
    QWidget::paintEvent(event);
}

void YLivePanel::moveEvent(QMoveEvent *event)
{
    // The floating windows use screen coordinates, so they must follow every move of the window.
    placeOverlays();
    QWidget::moveEvent(event);
}

void YLivePanel::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first and the overlays are then placed against the new size.
    QWidget::resizeEvent(event);
    placeOverlays();
}

void YLivePanel::showEvent(QShowEvent *event)
{
    placeOverlays();
    setAttribute(Qt::WA_Mapped);
    QWidget::showEvent(event);
}

// ---- header

void YLivePanel::sltShowUserInfo()
{
    YUserInfo &self = YModelMgr::instance()->self();
    // The room name and the master name both come from the same nick name through shownName().
    m_ui->label_liveRoomName->setText(tr("%1的直播间").arg(YShownText::shownName(self.nikeName())));
    m_ui->label_liveRoomId->setText(YGlobalConfig::instance()->value(QStringLiteral("userid")));
    m_ui->label_liveMasterName->setText(YShownText::shownName(self.nikeName()));
    m_ui->label_level->setText(QString::number(self.liveLevel()));
    // Levels 9 and up get the second icon; otherwise the label keeps the pixmap it already has.
    if (self.liveLevel() > 8)
        m_ui->label_levelIcon->setPixmap(yPicture(QStringLiteral(":/masterLevel2.png")));

    // The logo arrives later, so the callback checks that the window is still alive.
    QPointer<YLivePanel> panel(this);
    const auto show = [panel](const QString &path) {
        if (panel)
            panel->showOwnAvatar(path);
    };
    logFailure(self.getLogo().then(show), QStringLiteral("获取头像失败"));
}

void YLivePanel::showOwnAvatar(const QString &path)
{
    // A stored avatar is a file from outside: its size is checked before it is decoded.
    const YPictureGuard::Result avatar = YPictureGuard::decodeFile(path);
    if (!avatar.accepted())
        return;
    // Scaled to a 200x200 square, masked and then shrunk to 60x60, so the mask edge is drawn at
    // full size first.
    QPixmap round = QPixmap::fromImage(avatar.image).scaled(200, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The mask picture's black pixels stay visible.
    const QPixmap mask(YGlobalConfig::instance()->value(QStringLiteral("logoCircleMask")));
    // Without a mask file the avatar stays square.
    if (!mask.isNull())
        round.setMask(QBitmap::fromImage(
            mask.scaled(200, 200).toImage().convertToFormat(QImage::Format_Mono)));
    // Converted to a premultiplied format that keeps the masked pixels transparent before the
    // final scaling.
    const QImage clipped = round.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_ui->label_liveMasterLogo->setPixmap(
        QPixmap::fromImage(clipped.scaled(60, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

// ---- panel states

void YLivePanel::sltSetPanelStatusInOpenLive()
{
    m_ui->pushButton_sendMsg->setEnabled(true);
    m_ui->checkBox_microPhone->setEnabled(true);
    m_ui->checkBox_soundCatch->setEnabled(true);
    m_openLiveOptions.hide();
    m_unionLivePanel.hide();
    m_hosterLivePanel.hide();
    m_notifyBar.hide();
    m_closeButton.show();
    m_closeButton.raise();
    // The prank counter is shown only while prank is on.
    if (m_live->m_prankStat)
        m_prankCounter->show();
    // The union button is for union rooms (kind 2) and for anyone who is not the hoster.
    if (m_live->m_roomKind == 2 && m_live->m_identity != 1)
        m_ui->pushButton_unionLiveButton->show();
    if (m_live->m_identity == 1) {
        // The hoster sees the avatar strip with an empty host seat.
        m_avatars.showEmptyHostSeat();
        m_avatars.show();
    }
    setMicButtonsHidden();
    // Runs last, so every widget shown above gets its position.
    placeOverlays();
}

void YLivePanel::sltSetPanelStatusInCloseLive()
{
    m_ui->pushButton_sendMsg->setEnabled(false);
    m_ui->checkBox_microPhone->setEnabled(false);
    m_ui->checkBox_soundCatch->setEnabled(false);
    // Unchecking closes the microphone and the capture through their slots.
    m_ui->checkBox_microPhone->setChecked(false);
    m_ui->checkBox_soundCatch->setChecked(false);
    // The online, live list and mic list counts all go back to (0).
    m_ui->label_onLineNum->setText(QStringLiteral("(0)"));
    m_ui->label_liveListCount->setText(QStringLiteral("(0)"));
    m_ui->label_micListCount->setText(QStringLiteral("(0)"));
    m_live->clearMembers();
    m_prankCounter->hide();
    m_closeButton.hide();
    m_openLiveOptions.hide();
    m_openButton.show();
    m_openButton.raise();
    m_notifyBar.show();
    m_unionLivePanel.hide();
    m_hosterLivePanel.hide();
    m_ui->widget_liveOrderList->clearWidgets();
    m_ui->pushButton_unionLiveButton->hide();
    m_overLiveTotalInfo.hide();
    // The avatars are cleared before the strip is hidden, so it starts empty the next time it is
    // shown.
    m_avatars.hideAll();
    m_avatars.hide();
    setMicButtonsHidden();
    placeOverlays();
}

void YLivePanel::setMicButtonsHidden()
{
    m_queue->hideMicButtons();
}

// ---- window

void YLivePanel::sltMaxOrNormal()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

QString YLivePanel::askForLogoFile()
{
    // When a chooser function is set, it replaces the dialog completely.
    if (m_chooseFile)
        return m_chooseFile(this);
    // On the heap and watched: the window may close while the chooser is open, and a
    // chooser on the stack would then be deleted twice.
    QPointer<QFileDialog> dialog = new QFileDialog(this);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const int result = dialog->exec();
    // The dialog was deleted with the window, so no path comes back.
    if (!dialog)
        return QString();
    // value(0) gives an empty string when nothing was selected.
    const QString path = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog.data();
    return path;
}

void YLivePanel::chooseLogo()
{
    // The chooser runs its own event loop, in which this window can be deleted.
    const QPointer<YLivePanel> self(this);
    const QString path = askForLogoFile();
    // The window may have been closed while the chooser was open.
    if (!self || path.isEmpty())
        return;
    const YPictureGuard::Result cover = YPictureGuard::decodeFile(path);
    if (!cover.accepted()) {
        // Keep the cover that was chosen before: the server would get a file that is no picture.
        qInfo().noquote() << QStringLiteral("所选封面不是图片:") << path;
        showInformationBox(tr("提示"), tr("所选文件不是图片，请重新选择"));
        return;
    }
    // The path is handed to the manager only after the file has decoded as a picture.
    m_live->setLogoPath(path);
    // m_liveLogo is set here, because eventFilter() calls this only for a press on that label. The
    // preview is stretched to 80x80 whatever the picture's proportions.
    m_liveLogo->setPixmap(
        QPixmap::fromImage(cover.image).scaled(80, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// ---- slots of the areas, which follow their widgets and the engine themselves;
// these only hand on. The open flow binds the feed's room lines through them.

void YLivePanel::refreshCameraList() { m_video->refreshCameraList(); }
// Each of these passes the call straight on to the area that owns the widgets.
void YLivePanel::sltSwitchCam(int index) { m_video->sltSwitchCam(index); }
void YLivePanel::sltCameraStreamStart(QString userId) { m_video->sltCameraStreamStart(userId); }
void YLivePanel::sltCameraStreamStop(QString userId) { m_video->sltCameraStreamStop(userId); }

void YLivePanel::sltOpenMicroPhone() { m_audio->sltOpenMicroPhone(); }
void YLivePanel::sltCloseMicroPhone() { m_audio->sltCloseMicroPhone(); }
void YLivePanel::sltOpenOrCloseSystemSound(int state) { m_audio->sltOpenOrCloseSystemSound(state); }
void YLivePanel::sltSystemVoiceValue(int value) { m_audio->sltSystemVoiceValue(value); }
void YLivePanel::sltOpenOrCloseMicroPhone(int state) { m_audio->sltOpenOrCloseMicroPhone(state); }
void YLivePanel::sltMicroPhoneVoiceValue(int value) { m_audio->sltMicroPhoneVoiceValue(value); }
void YLivePanel::sltSystemVoiceCatchValue(int value) { m_audio->sltSystemVoiceCatchValue(value); }

void YLivePanel::sltSendGroupMsg() { m_feeds->sltSendGroupMsg(); }
void YLivePanel::sltNewLiveRoomMsg(QString senderId, int timeStamp, QString msg, QString fansClubName)
{
    m_feeds->sltNewLiveRoomMsg(senderId, timeStamp, msg, fansClubName);
}
void YLivePanel::sltRecvBroadCast(int protoId, YProtoMsgPtr msg) { m_feeds->sltRecvBroadCast(protoId, msg); }
void YLivePanel::sltSendGiftBroadCast(YLiveMgr::SendGiftBroadCast gift) { m_feeds->sltSendGiftBroadCast(gift); }
void YLivePanel::sltSendOrRecvPrankMenu(QString userId) { m_feeds->sltSendOrRecvPrankMenu(userId); }
void YLivePanel::sltSelectedPrankItem(QString userId, QString item) { m_feeds->sltSelectedPrankItem(userId, item); }

void YLivePanel::sltMicListUpdated() { m_queue->sltMicListUpdated(); }
void YLivePanel::sltLiveListUpdated() { m_queue->sltLiveListUpdated(); }
void YLivePanel::sltAudienceUpMicSuccess(QString userId) { m_queue->sltAudienceUpMicSuccess(userId); }
void YLivePanel::sltAudienceDownMicSuccess(QString userId) { m_queue->sltAudienceDownMicSuccess(userId); }
void YLivePanel::sltHosterUpMicSuccess(QString userId) { m_queue->sltHosterUpMicSuccess(userId); }
void YLivePanel::sltHosterDownMicSuccess(QString userId) { m_queue->sltHosterDownMicSuccess(userId); }

void YLivePanel::sltLiveRoomControlMic(bool controlled)
{
    // The feed gets a line for both turning control on and turning it off.
    m_feeds->addMicControlLine(controlled);
    m_ui->checkBox_microPhone->setEnabled(!controlled);
    m_ui->checkBox_soundCatch->setEnabled(!controlled);
    // Under control both boxes are unchecked; when control ends they are enabled again but stay
    // unchecked.
    if (controlled) {
        m_ui->checkBox_microPhone->setChecked(false);
        m_ui->checkBox_soundCatch->setChecked(false);
    }
}

void YLivePanel::sltApplyUpLive()
{
    // The offer comes from a broadcast: the question is posted so the channel goes on
    // reading while it waits, and the answer acts when it is given.
    YLiveMgr *live = m_live;
    // The callback captures the manager and not the window, so the answer reaches no member of
    // this window.
    postQuestionBox(tr("提示"), tr("主持人要抱你上播，是否同意？"), this, [live](int button) {
        if (button == YDialogYes) {
            qInfo().noquote() << QStringLiteral("同意抱上播");
            live->agreeHostPutOnAir();
        } else if (button == YDialogNo) {
            qInfo().noquote() << QStringLiteral("拒绝抱上播");
            live->refuseHostPutOnAir();
        }
        // Closed without an answer (the program quitting): the user said nothing.
    });
}
