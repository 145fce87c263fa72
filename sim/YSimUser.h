#pragma once

#include <QString>

// A user as the store keeps it; the demo accounts add their password to it.
struct YSimUser
{
    QString userId;
    QString account;
    QString phone;
    QString role; // anchor, host or viewer
    QString nickName;
    int sex = 0;
    int level = 0;
    int vipLv = 0;
    int funLevel = 0;
    int liveLevel = 0;
    int hotLevel = 0;
    int petLevel = 0;
    int petVipLv = 0;
    int logoTime = 0; // 0 default avatar, -1 third-party address, > 0 uploaded version
    int stampId = 0;
    QString stampUserId;
    qint64 stampOverTime = 0;
    int liveDiamond = 0;
    double ingots = 0;
};
