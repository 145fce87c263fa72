#pragma once

#include <QList>
#include <QString>

// Message boxes go through this seam so engine code never links widgets and
// tests can answer and record every box.

enum class YDialogKind { Information, Question, Warning, Critical };

// Values equal QMessageBox::StandardButton so the widget handler can cast.
enum YDialogButton : int {
    YDialogNoButton = 0x00000000,
    YDialogOk = 0x00000400,
    YDialogYes = 0x00004000,
    YDialogNo = 0x00010000,
    YDialogCancel = 0x00400000,
};

struct YDialogRequest
{
    YDialogKind kind = YDialogKind::Information;
    QString title;
    QString text;
    QList<int> buttons;
    int defaultButton = YDialogOk;
};

class YDialogHandler
{
public:
    virtual ~YDialogHandler() = default;
    // Shows the box modally and returns the pressed button.
    virtual int show(const YDialogRequest &request) = 0;
};

// Not owned; nullptr restores the default handler, which logs the box and
// answers its default button so headless code never blocks.
void setDialogHandler(YDialogHandler *handler);
YDialogHandler *dialogHandler();

// Critical box titled "错误" with one OK button.
void showErrorBox(const QString &text);
// Information box with one OK button; returns the pressed button.
int showInformationBox(const QString &title, const QString &text);
// Yes/No question; true when answered Yes.
bool showQuestionBox(const QString &title, const QString &text);

// Logs text as a warning, starts "repairer" from the working directory
// (detached, no arguments) and ends the process with exit(-1), which the
// parent sees as status 255. When repairer cannot be started a critical box
// says so first.
[[noreturn]] void fatalRepairExit(const QString &text);

QString dialogKindName(YDialogKind kind);

// Test handler: records every request and answers with a preset button
// (the request's default button when none is preset).
class YDialogRecorder : public YDialogHandler
{
public:
    int show(const YDialogRequest &request) override;

    void setAnswer(int button) { m_answer = button; }
    const QList<YDialogRequest> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    QList<YDialogRequest> m_requests;
    int m_answer = YDialogNoButton;
};
