#pragma once

#include <QObject>

#include "QPromise.h"
#include "YUserInfo.h"

template <typename T>
class YSingleton;

// Holds the signed-in user's own record, filled by the sign-in.
class YModelMgr final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YModelMgr)
    friend class YSingleton<YModelMgr>;

public:
    static YModelMgr *instance();
    static void destroyInstance();

    YUserInfo &self() { return m_self; }

    // Fetches the record of the configured "userid".
    QtPromise::QPromise<void> refreshSelf();

private:
    YModelMgr() = default;
    ~YModelMgr() override = default;

    YUserInfo m_self;
};
