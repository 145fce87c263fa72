#pragma once

#include <QString>

// Reads a string ("FileVersion", "ProductVersion") from the version block the
// build embeds in our programs. Reads the file named by filePath, not the
// running image. out is emptied first; false when the file has no such block
// or field.
bool versionInfoString(const QString &filePath, const QString &field, QString *out);
