#pragma once

#include "YGuildLivePanel.h"

// The host's guild and channel before joining its room.
class YHosterLivePanel final : public YGuildLivePanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YHosterLivePanel)

public:
    explicit YHosterLivePanel(QWidget *parent = nullptr);
    ~YHosterLivePanel() override;

protected:
    QString actionText() const override;
};
