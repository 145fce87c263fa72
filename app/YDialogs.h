#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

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
    // The window the box belongs to, if any; opaque here so the seam links no widgets.
    // A box whose owner goes away while it is open is closed without an answer.
    QPointer<QObject> parent;
};

class YDialogHandler
{
public:
    virtual ~YDialogHandler() = default;
    // Shows the box modally and returns the pressed button; YDialogNoButton when it was
    // closed without one (its owner went away, the program is quitting).
    virtual int show(const YDialogRequest &request) = 0;
};

// Not owned; nullptr restores the default handler, which logs the box and
// answers its default button so headless code never blocks.
void setDialogHandler(YDialogHandler *handler);
YDialogHandler *dialogHandler();

// Critical box titled "错误" with one OK button.
void showErrorBox(const QString &text, QObject *parent = nullptr);
// Information box with one OK button; returns the pressed button.
int showInformationBox(const QString &title, const QString &text, QObject *parent = nullptr);
// Yes/No question; true when answered Yes.
bool showQuestionBox(const QString &title, const QString &text, QObject *parent = nullptr);
// Yes/No question; the pressed button, YDialogNoButton when closed without an answer.
int askQuestionBox(const QString &title, const QString &text, QObject *parent = nullptr);

// Boxes raised while outside events are handled (broadcast frames) are posted: the
// handler returns at once and the box shows later from the event loop, one at a time
// and in order. A box equal (kind, title, text) to one waiting or showing is dropped.
void postErrorBox(const QString &text);
void postInformationBox(const QString &title, const QString &text);
// onAnswer gets the pressed button, or YDialogNoButton when the box was closed without
// an answer; it is not called once context is gone.
void postQuestionBox(const QString &title, const QString &text, QObject *context,
                     std::function<void(int button)> onAnswer);
// Posted boxes waiting or showing.
int postedBoxCount();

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

// Test handler that blocks as a person's box does: every box runs a nested event loop
// until it is answered, by answer() or by the rule set for it, so whatever the program
// does meanwhile (frames arriving, windows closing) happens while the box is open.
class YBlockingAnswerer : public YDialogHandler
{
public:
    YBlockingAnswerer() = default;
    ~YBlockingAnswerer() override;
    YBlockingAnswerer(const YBlockingAnswerer &) = delete;
    YBlockingAnswerer &operator=(const YBlockingAnswerer &) = delete;

    int show(const YDialogRequest &request) override;
    // A file chooser that blocks the same way; answered with a path (empty: cancelled).
    QString chooseFile();

    // Answers the innermost open box (a file chooser takes its path from answerFile).
    void answer(int button);
    void answerFile(const QString &path);
    // Closes the innermost open box the way quitting the program does.
    void closeWithoutAnswer() { answer(YDialogNoButton); }

    // Rules for boxes that open from now on: answer after ms, or as soon as the
    // condition holds; wait for answer() again.
    void answerAfter(int button, int ms);
    void answerWhen(int button, std::function<bool()> condition);
    void answerManually();
    // Runs inside each box's loop right after it opened.
    void setOnOpen(std::function<void(const YDialogRequest &)> hook) { m_onOpen = std::move(hook); }

    int openCount() const { return m_open.size(); }
    int filesAsked() const { return m_filesAsked; }
    const QList<YDialogRequest> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    struct OpenBox;
    int block(const YDialogRequest &request, QString *file);
    void finish(OpenBox *box, int button, const QString &file);

    QList<YDialogRequest> m_requests;
    QList<OpenBox *> m_open;
    std::function<void(const YDialogRequest &)> m_onOpen;
    std::function<bool()> m_condition;
    int m_ruleButton = YDialogNoButton;
    int m_afterMs = -1;
    int m_filesAsked = 0;
};
