/*
 * The host's guild panel: its own button names, and an action text for entering the live room.
 */
#include "YHosterLivePanel.h"

YHosterLivePanel::YHosterLivePanel(QWidget *parent)
    : YGuildLivePanel(QStringLiteral("pushButton_hosterGoBack"), QStringLiteral("pushButton_hosterJoinRoom"), parent)
{
    retranslate();
}

YHosterLivePanel::~YHosterLivePanel() = default;

QString YHosterLivePanel::actionText() const
{
    return tr("进入直播间");
}
