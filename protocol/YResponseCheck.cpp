/*
 * Turns a server response into a continuation's result, or throws the YantoPromiseError that
 * promise chains reject with.
 */
#include "YResponseCheck.h"

#include "YResultCode.h"
#include "YReturnStatus.h"

YantoPromiseError statusError(int status)
{
    return YantoPromiseError{logStatus(status), status};
}

void requireStatus(const YantoServerResponse &response)
{
    if (response.status != YResultCode::Success)
        throw statusError(response.status);
}

YProtoMsgPtr requireSuccess(const YantoServerResponse &response)
{
    requireStatus(response);
    // A success with a null or invalid message is reported as NetworkError rather than as the
    // server's state.
    if (!response.msg || !response.msg->isValid())
        throw statusError(YResultCode::NetworkError);
    return response.msg;
}
