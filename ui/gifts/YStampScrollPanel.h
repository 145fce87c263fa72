#pragma once

#include "YButtonPager.h"

// The stamp page: stamp buttons flowing in rows, paged up and down by the arrow buttons.
class YStampScrollPanel final : public YButtonPager
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YStampScrollPanel)

public:
    explicit YStampScrollPanel(QWidget *parent = nullptr)
        : YButtonPager(Direction::Down, parent)
    {
        setObjectName(QStringLiteral("YStampScrollPanel"));
    }
};
