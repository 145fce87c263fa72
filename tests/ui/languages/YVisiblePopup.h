#pragma once

#include <QApplication>
#include <QWidget>

// The shown top-level window of the given class, or null: popups open as
// windows of their own.
template <typename Popup>
Popup *openPopup()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *popup = qobject_cast<Popup *>(widget); popup && popup->isVisible())
            return popup;
    }
    return nullptr;
}
