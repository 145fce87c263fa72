#pragma once

#include <QString>

#include <functional>

#include "QPromise.h"
#include "YProtoMsg.h"
#include "YantoPromiseError.h"
#include "YantoServerComm.h"

// Building and sending the engine's requests: a message is created from the file its
// full name names and filled by the caller.
namespace ylive {

using Filler = std::function<void(YProtoMsg &)>;

// The raw promise of the request client.
QtPromise::QPromise<YantoServerResponse> send(const QString &fullName, const Filler &fill = {});

// Throws YantoPromiseError(statusText(status), status) unless the state is 1.
void requireStatus(const YantoServerResponse &response);

// The configuration value of a key.
QString config(const char *key);

// Logs "text error-text status" at info level; the common failure line of the actions.
void logFailure(const QString &text, const YantoPromiseError &error);

} // namespace ylive
