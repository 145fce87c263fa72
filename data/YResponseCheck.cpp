/*
 * Turns a server response into its message or a thrown YantoPromiseError, checking the status
 * before the message so a failing status keeps its own code.
 */
#include "YResponseCheck.h"

#include "YReturnStatus.h"
#include "YantoPromiseError.h"

YProtoMsgPtr requireSuccess(const YantoServerResponse &response)
{
    if (response.status != YResultCode::Success)
        throw YantoPromiseError{statusText(response.status), response.status};
    if (!response.msg || !response.msg->isValid()) {
        const int code = YResultCode::NetworkError;
        throw YantoPromiseError{statusText(code), code};
    }
    return response.msg;
}
