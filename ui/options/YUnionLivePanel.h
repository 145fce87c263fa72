#pragma once

#include "YGuildLivePanel.h"

// The anchor's guild and channel before queueing in a guild room.
class YUnionLivePanel final : public YGuildLivePanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YUnionLivePanel)

public:
    explicit YUnionLivePanel(QWidget *parent = nullptr);
    ~YUnionLivePanel() override;

protected:
    QString actionText() const override;
};
