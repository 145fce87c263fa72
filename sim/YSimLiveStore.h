#pragma once

#include "YSimStorePart.h"

#include <QString>
#include <QStringList>

// What an anchor's going live rests on and keeps between live periods: the
// real-name certification and the prank menu. (What a room does during one
// period is in memory, in YSimLiveState.)
class YSimLiveStore final : public YSimStorePart
{
public:
    using YSimStorePart::YSimStorePart;

    bool certified(const QString &userId);
    bool setCertified(const QString &userId, bool on);

    QStringList prankItems(const QString &anchorId);
    bool addPrankItem(const QString &anchorId, const QString &item);
    bool removePrankItem(const QString &anchorId, const QString &item); // false: no such item
};
