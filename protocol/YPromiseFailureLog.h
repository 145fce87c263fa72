#pragma once

#include <QDebug>
#include <QString>

#include "QPromise.h"
#include "YantoPromiseError.h"

// Every chain nobody waits for ends in one of these, so a failure is either logged
// with what was being done or dropped on purpose, never by accident.

// Logs a failure as a warning with what was being done.
template <typename T>
void logFailure(const QtPromise::QPromise<T> &chain, const QString &what)
{
    // Through then() first: fail() handlers must yield a T, these yield nothing.
    chain.then([]() {})
        .fail([what](const YantoPromiseError &error) {
            qWarning().noquote() << what << error.text << error.status;
        })
        .fail([what]() { qWarning().noquote() << what; });
}

// Drops a failure on purpose; `why` says at the call why nobody needs to hear of it.
template <typename T>
void ignoreFailure(const QtPromise::QPromise<T> &chain, const char *why)
{
    Q_UNUSED(why)
    chain.then([]() {}).fail([]() {});
}

// The older name of logFailure, kept until its callers move.
inline void logFailureOf(const QtPromise::QPromise<void> &chain, const QString &what)
{
    logFailure(chain, what);
}
