/*
 * Forwards the lookup to readVersionField, arguments and result unchanged.
 */
#include "YVersionInfo.h"

#include "YOsVersion.h"

bool versionInfoString(const QString &filePath, const QString &field, QString *out)
{
    return readVersionField(filePath, field, out);
}
