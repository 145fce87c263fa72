#pragma once

#include <QDebug>
#include <QString>

#include "QPromise.h"
#include "YantoPromiseError.h"

// Every chain nobody waits for ends in one of these, so a failure is either logged
// with what was being done or dropped on purpose, never by accident.

// The one failure line: a warning with what was being done (when said), the error's
// text and its status. For handlers that do more than log.
inline void logFailure(const YantoPromiseError &error, const QString &what = {})
{
    if (what.isEmpty())
        qWarning().noquote() << error.text << error.status;
    else
        qWarning().noquote() << what << error.text << error.status;
}

// Ends a chain: logs its failure as above.
template <typename T>
void logFailure(const QtPromise::QPromise<T> &chain, const QString &what = {})
{
    // Through then() first: fail() handlers must yield a T, these yield nothing.
    chain.then([]() {})
        .fail([what](const YantoPromiseError &error) { logFailure(error, what); })
        .fail([what]() { qWarning().noquote() << what; });
}

// Drops a failure on purpose; `why` says at the call why nobody needs to hear of it.
template <typename T>
void ignoreFailure(const QtPromise::QPromise<T> &chain, const char *why)
{
    Q_UNUSED(why)
    chain.then([]() {}).fail([]() {});
}
