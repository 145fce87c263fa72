/*
 * The anchor's guild panel: its own button names, and an action text for queueing on the
 * microphone.
 */
#include "YUnionLivePanel.h"

YUnionLivePanel::YUnionLivePanel(QWidget *parent)
    : YGuildLivePanel(QStringLiteral("pushButton_backToLiveOption"), QStringLiteral("pushButton_openUnionLive"),
                      parent)
{
    retranslate();
}

YUnionLivePanel::~YUnionLivePanel() = default;

QString YUnionLivePanel::actionText() const
{
    return tr("排麦");
}
