#pragma once

#include <QByteArray>
#include <QString>

// Writes the whole file or nothing: a download cut short must not leave a cache file
// that looks complete under its final name.
bool writeFileAtomically(const QString &path, const QByteArray &bytes);

// 32 upper-case hex digits of the MD5 of the text's UTF-8 bytes; the cache naming rule.
QString md5Upper(const QString &text);
