#pragma once

#include <QString>

// Files of the skin folder named by the "uidir" setting.

// The folder's path followed by a relative part such as "/qss/scrollbar.qss".
QString ySkinPath(const QString &relative);
// The text of a style-sheet file of the skin folder; empty when it does not
// open, so the widget keeps its built-in look.
QString ySkinStyleSheet(const QString &relative);
