#pragma once

#include <QString>

// Names and texts from outside (members, gifts, stamps) as the window shows them.
namespace YShownText {

// Outside text as shown: control characters that would draw as boxes (or break a
// line) become a space (the line breaks) or U+FFFD; a tab stays.
QString shownText(const QString &text);
// A name as shown: shownText without the direction controls (embeddings,
// overrides, isolates) that would reorder what it stands in.
QString shownName(const QString &name);
// shownName isolated (FSI ... PDI) for a line that has other text around it: a
// right-to-left name cannot move the line's own words or numbers.
QString isolated(const QString &name);

} // namespace YShownText
