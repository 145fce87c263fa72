#pragma once

#include <QString>

// Ids from the server (user ids, room tags, icon ids) become file names on disk.
// Only plain numbers and tags pass: 1 to 64 characters of A-Z, a-z, 0-9, '_' and '-'.
// Anything else ("../x", "a/b", "", "..") is refused so outside input never picks a path.
bool isSafeFileId(const QString &id);
