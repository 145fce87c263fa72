/*
 * Implements the shared guild-and-channel form. Each show refills the guild list from the engine's
 * list and clears the channels. Clicking a guild lists its channels, and clicking a channel
 * enables the action button. The chosen rows stay stored for the owner to read; the lists and the
 * button reset on every show.
 */
#include "YGuildLivePanel.h"
#include "ui_YGuildLivePanel.h"

#include "YLiveMgr.h"

#include <QEvent>

YGuildLivePanel::YGuildLivePanel(const QString &backName, const QString &actionName, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YGuildLivePanel>())
{
    m_ui->setupUi(this);
    // Renamed after setupUi has set the form's names, so each subclass's two buttons carry the
    // names passed in.
    m_ui->pushButton_back->setObjectName(backName);
    m_ui->pushButton_action->setObjectName(actionName);
    m_ui->widget_container->setFollowed(this);

    // Only the clicked index's row is passed on; the handlers check it against the current lists.
    connect(m_ui->listWidget_union, &QListWidget::clicked, this,
            [this](const QModelIndex &index) { sltUnionClicked(index.row()); });
    connect(m_ui->listWidget_channel, &QListWidget::clicked, this,
            [this](const QModelIndex &index) { sltChannelClicked(index.row()); });
}

YGuildLivePanel::~YGuildLivePanel() = default;

QPushButton *YGuildLivePanel::actionButton() const
{
    return m_ui->pushButton_action;
}

void YGuildLivePanel::retranslate()
{
    m_ui->retranslateUi(this);
    m_ui->pushButton_action->setText(actionText());
}

void YGuildLivePanel::refresh()
{
    m_ui->listWidget_union->clear();
    m_ui->listWidget_channel->clear();
    // No channel is listed yet, so the action stays off until a channel is clicked again.
    m_ui->pushButton_action->setEnabled(false);
    for (const YLiveMgr::UnionInfo &guild : qAsConst(YLiveMgr::instance()->m_unionList))
        m_ui->listWidget_union->addItem(guild.unionName);
}

void YGuildLivePanel::sltUnionClicked(int row)
{
    m_ui->listWidget_channel->clear();
    m_ui->pushButton_action->setEnabled(false);
    const QVector<YLiveMgr::UnionInfo> &guilds = YLiveMgr::instance()->m_unionList;
    // The engine may have reloaded its list since the panel was filled.
    if (row < 0 || row >= guilds.size())
        return;
    m_unionRow = row;
    // Channels are listed in the vector's order, so channelRow indexes
    // guilds.at(unionRow).channels.
    for (const YLiveMgr::UnionChannel &channel : guilds.at(row).channels)
        m_ui->listWidget_channel->addItem(channel.roomName);
}

void YGuildLivePanel::sltChannelClicked(int row)
{
    // An invalid index gives -1; the previous choice and the button's state are left as they were.
    if (row < 0)
        return;
    m_channelRow = row;
    m_ui->pushButton_action->setEnabled(true);
}

void YGuildLivePanel::showEvent(QShowEvent *event)
{
    // Refilled before the base show, so the lists match the engine's list each time the panel
    // appears.
    refresh();
    QWidget::showEvent(event);
}

void YGuildLivePanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
