#pragma once

#include <QDebug>
#include <QString>

#include "QPromise.h"
#include "YantoPromiseError.h"

// Every chain nobody waits for ends in one of these, so a failure is either logged
// with what was being done or dropped on purpose, never by accident.

// How a failure line is written: a warning unless the program logs that failure at
// info level, and some lines are their text alone.
enum class FailureLog { Warning, Info, InfoTextOnly };

// The one failure line: what was being done (when said), the error's text and its
// status. For handlers that do more than log.
inline void logFailure(const YantoPromiseError &error, const QString &what = {},
                       FailureLog how = FailureLog::Warning)
{
    QDebug line = how == FailureLog::Warning ? qWarning().noquote() : qInfo().noquote();
    if (!what.isEmpty())
        line << what;
    if (how != FailureLog::InfoTextOnly)
        line << error.text << error.status;
}

// Ends a chain: logs its failure as above.
template <typename T>
void logFailure(const QtPromise::QPromise<T> &chain, const QString &what = {}, FailureLog how = FailureLog::Warning)
{
    // Through then() first: fail() handlers must yield a T, these yield nothing.
    chain.then([]() {})
        .fail([what, how](const YantoPromiseError &error) { logFailure(error, what, how); })
        .fail([what, how]() {
            // Not one of ours: there is no error text to add.
            logFailure(YantoPromiseError{}, what, how == FailureLog::Warning ? how : FailureLog::InfoTextOnly);
        });
}

// Drops a failure on purpose; `why` says at the call why nobody needs to hear of it.
template <typename T>
void ignoreFailure(const QtPromise::QPromise<T> &chain, const char *why)
{
    Q_UNUSED(why)
    chain.then([]() {}).fail([]() {});
}
