#include "YSimModeration.h"

#include "YSimControl.h"
#include "YSimCore.h"
#include "YSimBroadcastHub.h"
#include "YSimHttp.h"
#include "YSimDispatch.h"
#include "YSimStatus.h"

#include <QDateTime>

using namespace YSimText;

bool YSimModeration::isMuted(const QString &userId, const QString &roomId)
{
    return m_core.store().isMuted(roomId, userId);
}

qint64 YSimModeration::kickedUntil(const QString &userId, const QString &roomId)
{
    const qint64 until = m_core.store().kickedUntil(roomId, userId);
    return until > QDateTime::currentSecsSinceEpoch() ? until : 0;
}

void YSimModeration::registerOn(YSimDispatch &, YSimControl &)
{
}
