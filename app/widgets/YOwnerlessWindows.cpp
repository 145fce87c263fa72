#include "YOwnerlessWindows.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

void deleteOwnerlessWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->parentWidget() && window->testAttribute(Qt::WA_DeleteOnClose))
            windows.append(window);
    }
    // One may own another: guarded, so one already gone is skipped.
    for (const QPointer<QWidget> &window : qAsConst(windows))
        delete window.data();
}
