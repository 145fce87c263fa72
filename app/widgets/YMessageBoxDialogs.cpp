#include "YMessageBoxDialogs.h"

#include "YDialogs.h"

#include <QDebug>
#include <QMessageBox>
#include <QPointer>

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
        // On the heap and watched: a box on the stack would be deleted twice when its
        // owner goes away while it is open.
        QPointer<QMessageBox> box =
            new QMessageBox(icon, request.title, request.text, buttons, qobject_cast<QWidget *>(request.parent.data()));
        box->setDefaultButton(QMessageBox::StandardButton(request.defaultButton));
        // Closed without a click (the program quitting) gives 0, which is YDialogNoButton.
        const int answer = box->exec();
        if (!box)
            return YDialogNoButton;
        delete box.data();
        return answer;
    }
};

} // namespace

void installMessageBoxDialogs()
{
    static YMessageBoxDialogHandler handler;
    setDialogHandler(&handler);
}
