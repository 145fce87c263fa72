/*
 * Checks the length first, then each UTF-16 unit, and stops at the first unit outside the allowed
 * set.
 */
#include "YPathSafety.h"

bool isSafeFileId(const QString &id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
            || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}
