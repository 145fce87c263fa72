#include "YResponseCheck.h"

#include "YReturnStatus.h"
#include "YantoPromiseError.h"

YProtoMsgPtr requireSuccess(const YantoServerResponse &response)
{
    if (response.status != 1)
        throw YantoPromiseError{statusText(response.status), response.status};
    if (!response.msg || !response.msg->isValid()) {
        const int code = YReturnStatus::NetworkErrorCode;
        throw YantoPromiseError{statusText(code), code};
    }
    return response.msg;
}
