#pragma once

#include <QDebug>
#include <QString>

#include "QPromise.h"
#include "YantoPromiseError.h"

// Ends a chain that nobody waits for: a failure is logged as a warning with what was
// being done, instead of vanishing.
inline void logFailureOf(const QtPromise::QPromise<void> &chain, const QString &what)
{
    chain
        .fail([what](const YantoPromiseError &error) {
            qWarning().noquote() << what << error.text << error.status;
        })
        .fail([what]() { qWarning().noquote() << what; });
}
