/*
 * Creates a protocol message from the file mapped to its full name, lets the caller fill it, hands
 * it to the shared server client, and reads configuration values by key.
 */
#include "YLiveRequest.h"

#include "YGlobalConfig.h"
#include "YProtoIdMap.h"
#include "YReturnStatus.h"
#include "YantoPromiseError.h"

#include <QDebug>

namespace ylive {

QtPromise::QPromise<YantoServerResponse> send(const QString &fullName, const Filler &fill)
{
    YProtoMsg request;
    request.create(protoFileForName(fullName), fullName);
    // An empty Filler sends the message exactly as created.
    if (fill)
        fill(request);
    return YantoServerComm::instance()->send(fullName, &request);
}

QString config(const char *key)
{
    return YGlobalConfig::instance()->value(QLatin1String(key));
}

} // namespace ylive
