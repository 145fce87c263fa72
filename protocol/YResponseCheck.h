#pragma once

#include "YantoPromiseError.h"
#include "YantoServerComm.h"

// The error a request fails with when its state is not success: the state's text and
// the state. Logs the state as every refused request does.
YantoPromiseError statusError(int status);

// The usual continuation step: any state but success becomes statusError(state).
void requireStatus(const YantoServerResponse &response);

// As requireStatus, and a success without a message cannot be read and counts as a
// failed exchange.
YProtoMsgPtr requireSuccess(const YantoServerResponse &response);
