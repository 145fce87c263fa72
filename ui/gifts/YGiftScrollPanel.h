#pragma once

#include "YButtonPager.h"

// One page of gift buttons in a row, paged left and right by its arrow buttons.
class YGiftScrollPanel final : public YButtonPager
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YGiftScrollPanel)

public:
    explicit YGiftScrollPanel(QWidget *parent = nullptr)
        : YButtonPager(Direction::Across, parent)
    {
        setObjectName(QStringLiteral("YGiftScrollPanel"));
    }
};
