#include "YDialogs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QProcess>

#include <cstdlib>

namespace {

// Headless default: say what would have been asked and take the default answer.
class YLoggingDialogHandler final : public YDialogHandler
{
public:
    int show(const YDialogRequest &request) override
    {
        const QString line = QStringLiteral("message box %1 [%2] %3")
                                 .arg(dialogKindName(request.kind), request.title, request.text);
        if (request.kind == YDialogKind::Critical)
            qCritical().noquote() << line;
        else if (request.kind == YDialogKind::Warning)
            qWarning().noquote() << line;
        else
            qInfo().noquote() << line;
        return request.defaultButton;
    }
};

YLoggingDialogHandler g_loggingHandler;
YDialogHandler *g_handler = nullptr;

int showRequest(YDialogKind kind, const QString &title, const QString &text, QList<int> buttons,
                int defaultButton)
{
    YDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.text = text;
    request.buttons = std::move(buttons);
    request.defaultButton = defaultButton;
    return dialogHandler()->show(request);
}

} // namespace

void setDialogHandler(YDialogHandler *handler)
{
    g_handler = handler;
}

YDialogHandler *dialogHandler()
{
    return g_handler ? g_handler : &g_loggingHandler;
}

QString dialogKindName(YDialogKind kind)
{
    switch (kind) {
    case YDialogKind::Information:
        return QStringLiteral("information");
    case YDialogKind::Question:
        return QStringLiteral("question");
    case YDialogKind::Warning:
        return QStringLiteral("warning");
    case YDialogKind::Critical:
        return QStringLiteral("critical");
    }
    return {};
}

void showErrorBox(const QString &text)
{
    showRequest(YDialogKind::Critical, QCoreApplication::translate("YDialogs", "错误"), text, {YDialogOk}, YDialogOk);
}

int showInformationBox(const QString &title, const QString &text)
{
    return showRequest(YDialogKind::Information, title, text, {YDialogOk}, YDialogOk);
}

bool showQuestionBox(const QString &title, const QString &text)
{
    // Yes is what Enter picks on the real box.
    return showRequest(YDialogKind::Question, title, text, {YDialogYes, YDialogNo}, YDialogYes)
           == YDialogYes;
}

void fatalRepairExit(const QString &text)
{
    qWarning().noquote() << text;
    // An absolute path in the working directory: a bare name would be looked
    // up on PATH and could start some other program.
    const QString program = QDir::current().absoluteFilePath(QStringLiteral("repairer"));
    if (!QProcess::startDetached(program, QStringList())) {
        showRequest(YDialogKind::Critical,
                    QCoreApplication::translate("YDialogs", "system error"),
                    QCoreApplication::translate(
                        "YDialogs",
                        "system files might be damaged, maintainer can not to started, please reinstall software."),
                    {YDialogOk}, YDialogOk);
    }
    std::exit(-1);
}

int YDialogRecorder::show(const YDialogRequest &request)
{
    m_requests.append(request);
    return m_answer != YDialogNoButton ? m_answer : request.defaultButton;
}
