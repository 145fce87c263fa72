/*
 * A frameless panel with two check boxes for the open room. Close and cancel only close it. Save
 * sends both values to the engine as two separate asynchronous requests; a success is logged, and
 * each failure shows its own message box.
 */
#include "YRoomOptionPanel.h"
#include "ui_YRoomOptionPanel.h"

#include "YDialogs.h"
#include "YLiveMgr.h"
#include "YStyledBackground.h"
#include "YantoPromiseError.h"

#include <QDebug>
#include <QEvent>
#include <QPointer>

YRoomOptionPanel::YRoomOptionPanel(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YRoomOptionPanel>())
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_ui->setupUi(this);
    // Neither close button sends anything; the boxes keep their states until the setters or the
    // user change them.
    connect(m_ui->pushButton_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->pushButton_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->pushButton_save, &QPushButton::clicked, this, &YRoomOptionPanel::sltSave);
}

YRoomOptionPanel::~YRoomOptionPanel() = default;

void YRoomOptionPanel::setConnMicChecked(bool checked)
{
    m_ui->checkBox_connMic->setChecked(checked);
}

void YRoomOptionPanel::setPkCountChecked(bool checked)
{
    m_ui->checkBox_pkCount->setChecked(checked);
}

void YRoomOptionPanel::sltSave()
{
    YLiveMgr *engine = YLiveMgr::instance();
    // The room id and both box states are copied now, so the requests already sent are not
    // affected by later changes.
    const QString roomId = engine->m_roomId;
    const bool connMic = m_ui->checkBox_connMic->isChecked();
    const bool pkCount = m_ui->checkBox_pkCount->isChecked();
    // The panel may be gone when an answer arrives; the text is taken now.
    const QString title = tr("提示");
    const QString connMicFailed = tr("保存连麦设置失败");
    const QString pkCountFailed = tr("保存PK开关失败");

    // The box belongs to the panel while it is there; a failure is still told when it has gone.
    const QPointer<QObject> self(this);
    // Each request has its own handlers and captured values. Neither waits for the other, so one
    // may fail while the other succeeds, and two boxes can appear.
    engine->setLiveRoomOpenMic(roomId, connMic)
        .then([connMic]() { qInfo() << "保存连麦设置成功" << (connMic ? 1 : 0); })
        .fail([self, title, connMicFailed](const YantoPromiseError &) {
            showInformationBox(title, connMicFailed, self.data());
        });
    engine->setPrankStat(roomId, pkCount)
        .then([pkCount]() { qInfo() << "保存PK开关成功" << (pkCount ? 1 : 0); })
        .fail([self, title, pkCountFailed](const YantoPromiseError &) {
            showInformationBox(title, pkCountFailed, self.data());
        });
}

void YRoomOptionPanel::paintEvent(QPaintEvent *event)
{
    yPaintStyledBackground(this);
    QWidget::paintEvent(event);
}

void YRoomOptionPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
