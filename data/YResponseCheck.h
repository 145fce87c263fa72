#pragma once

#include "YantoServerComm.h"

// The usual continuation step: any state but 1 becomes YantoPromiseError(status text,
// state). A success without a message cannot be read and counts as a failed exchange.
YProtoMsgPtr requireSuccess(const YantoServerResponse &response);
