#include "YMessageBoxDialogs.h"

#include "YDialogs.h"

#include <QDebug>
#include <QMessageBox>

namespace {

class YMessageBoxDialogHandler final : public YDialogHandler
{
public:
    int show(const YDialogRequest &request) override
    {
        // What the user was told belongs in the log too: a report then shows it.
        qInfo().noquote() << QStringLiteral("message box %1 [%2] %3")
                                 .arg(dialogKindName(request.kind), request.title, request.text);
        QMessageBox::Icon icon = QMessageBox::Information;
        switch (request.kind) {
        case YDialogKind::Information:
            icon = QMessageBox::Information;
            break;
        case YDialogKind::Question:
            icon = QMessageBox::Question;
            break;
        case YDialogKind::Warning:
            icon = QMessageBox::Warning;
            break;
        case YDialogKind::Critical:
            icon = QMessageBox::Critical;
            break;
        }
        QMessageBox::StandardButtons buttons;
        for (int b : request.buttons)
            buttons |= QMessageBox::StandardButton(b);
        if (!buttons)
            buttons = QMessageBox::Ok;
        QMessageBox box(icon, request.title, request.text, buttons);
        box.setDefaultButton(QMessageBox::StandardButton(request.defaultButton));
        return box.exec();
    }
};

} // namespace

void installMessageBoxDialogs()
{
    static YMessageBoxDialogHandler handler;
    setDialogHandler(&handler);
}
