#pragma once

#include "YSimServer.h"

#include <QJsonObject>
#include <QString>

// The simulator in-process on free ports, with its control calls.
YSimConfig simTestConfig();
// POSTs args to /control/<call>; the answer's JSON object (empty on failure).
QJsonObject simControl(const YSimServer &sim, const QString &call, const QJsonObject &args = {});
