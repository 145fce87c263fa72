#pragma once

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "QPromise.h"
#include "YPromiseFailureLog.h"
#include "YProtoMsg.h"
#include "YResponseCheck.h"
#include "YantoPromiseError.h"
#include "YantoServerComm.h"

// Building and sending the engine's requests: a message is created from the file its
// full name names and filled by the caller.
namespace ylive {

using Filler = std::function<void(YProtoMsg &)>;

// The raw promise of the request client.
QtPromise::QPromise<YantoServerResponse> send(const QString &fullName, const Filler &fill = {});

// The configuration value of a key.
QString config(const char *key);

// Resolves when the promise settles, either way, or after ms, whichever comes first:
// for work the user should not wait on longer (the server side goes on regardless).
template <typename T>
QtPromise::QPromise<void> settledWithin(const QtPromise::QPromise<T> &promise, int ms)
{
    return QtPromise::QPromise<void>([&](const QtPromise::QPromiseResolve<void> &resolve,
                                         const QtPromise::QPromiseReject<void> &) {
        auto done = std::make_shared<bool>(false);
        const auto finish = [resolve, done]() {
            if (*done)
                return;
            *done = true;
            resolve();
        };
        promise.finally(finish).fail([]() { return T(); });
        QTimer::singleShot(ms, finish);
    });
}

} // namespace ylive
