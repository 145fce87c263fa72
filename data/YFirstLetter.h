#pragma once

#include <QString>

// One character that groups a name alphabetically: a leading ASCII character as it is
// (case kept), the pinyin initial of a leading GB2312 hanzi, "#" otherwise, and a
// single character of code 0 for an empty name.
QString firstLetterOf(const QString &name);

// Same, for one GB2312 code (first byte high): "#" outside the initials' ranges.
QString firstLetterOfGbCode(quint16 code);
