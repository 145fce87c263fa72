/*
 * Routes every message box through one replaceable handler. Immediate boxes call the handler's
 * show() and return its button. Posted boxes wait in one process-wide queue and are shown one at a
 * time from a zero-delay timer on the current application, so the code that posts them never waits
 * on an answer. When no handler is set, a logging handler writes each box to the Qt log and
 * answers its default button. YDialogRecorder records boxes and answers them with a preset button;
 * YBlockingAnswerer runs a nested event loop for each box until something calls finish() on it.
 */
#include "YDialogs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdlib>
#include <deque>

namespace {

// Headless default: say what would have been asked and take the default answer.
class YLoggingDialogHandler final : public YDialogHandler
{
public:
    // Picks the log level from the kind: Critical and Warning get their own levels, and
    // Information and Question both go to qInfo.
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
        // Never looks at the button list, so a question asked without a handler answers Yes and
        // showQuestionBox returns true.
        return request.defaultButton;
    }
};

YLoggingDialogHandler g_loggingHandler;
// Not owned; stays null until setDialogHandler, and dialogHandler() falls back to the logging
// handler while it is null.
YDialogHandler *g_handler = nullptr;

YDialogRequest makeRequest(YDialogKind kind, const QString &title, const QString &text, QList<int> buttons,
                           int defaultButton, QObject *parent = nullptr)
{
    YDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.text = text;
    request.buttons = std::move(buttons);
    request.defaultButton = defaultButton;
    request.parent = parent;
    return request;
}

int showRequest(YDialogKind kind, const QString &title, const QString &text, QList<int> buttons,
                int defaultButton, QObject *parent = nullptr)
{
    // Asks dialogHandler() on every call, so a handler set later takes effect from the next box.
    return dialogHandler()->show(makeRequest(kind, title, text, std::move(buttons), defaultButton, parent));
}

// Posted boxes: shown one at a time from the event loop, never from inside the
// handler that raised them.
struct PostedBox
{
    YDialogRequest request;
    bool hasContext = false;
    QPointer<QObject> context;
    std::function<void(int)> onAnswer;
};

// Shared state of the posted queue; showing and current cover the box whose show() is running,
// which may spin a nested loop that posts more boxes.
struct PostedBoxes
{
    std::deque<PostedBox> waiting;
    bool showing = false;
    YDialogRequest current;
    // The application the next show is queued on; a new application queues again.
    QPointer<QCoreApplication> queuedOn;
};

PostedBoxes &posted()
{
    static PostedBoxes boxes;
    return boxes;
}

// Buttons and default are ignored, so two boxes with the same kind, title and text count as one
// even if their buttons differ.
bool sameBox(const YDialogRequest &a, const YDialogRequest &b)
{
    return a.kind == b.kind && a.title == b.title && a.text == b.text;
}

void showNextPosted();

// Arms at most one timer per application; queuedOn is a QPointer, so it reads null once that
// application is gone and the next post queues again.
void queueNextPosted()
{
    PostedBoxes &boxes = posted();
    if (boxes.showing || boxes.waiting.empty())
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        // With no application object there is no event loop to wait for, so the box is shown at
        // once, inside post().
        showNextPosted();
        return;
    }
    if (boxes.queuedOn == app)
        return;
    boxes.queuedOn = app;
    // The timer lives on the application, so it is dropped if the application is destroyed before
    // it fires.
    QTimer::singleShot(0, app, [] {
        posted().queuedOn = nullptr;
        showNextPosted();
    });
}

void showNextPosted()
{
    PostedBoxes &boxes = posted();
    if (boxes.showing || boxes.waiting.empty())
        return;
    // The box is taken off the queue before show() so posts made during show() can append safely.
    PostedBox box = std::move(boxes.waiting.front());
    boxes.waiting.pop_front();
    // While showing is set, post() drops duplicates of current and queueNextPosted() arms nothing,
    // so only one posted box is open at a time.
    boxes.showing = true;
    boxes.current = box.request;
    const int button = dialogHandler()->show(box.request);
    boxes.showing = false;
    boxes.current = YDialogRequest();
    // A null QPointer cannot tell "no context given" from "context destroyed", so hasContext tells
    // them apart: without a context the callback always runs.
    if (box.onAnswer && (!box.hasContext || box.context))
        box.onAnswer(button);
    // Each following box gets its own turn of the event loop and is not shown from inside this
    // call.
    queueNextPosted();
}

void post(PostedBox box)
{
    PostedBoxes &boxes = posted();
    // Drops the box if an equal one is open or waiting; for a question box its onAnswer is then
    // never called.
    if (boxes.showing && sameBox(boxes.current, box.request))
        return;
    for (const PostedBox &waiting : boxes.waiting) {
        if (sameBox(waiting.request, box.request))
            return;
    }
    boxes.waiting.push_back(std::move(box));
    queueNextPosted();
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
    // Reached only for a value outside the four kinds; it yields an empty name.
    return {};
}

void showErrorBox(const QString &text, QObject *parent)
{
    // The title is translated on each call, so a translator installed later applies to later
    // boxes.
    showRequest(YDialogKind::Critical, QCoreApplication::translate("YDialogs", "错误"), text, {YDialogOk}, YDialogOk,
                parent);
}

int showInformationBox(const QString &title, const QString &text, QObject *parent)
{
    return showRequest(YDialogKind::Information, title, text, {YDialogOk}, YDialogOk, parent);
}

int askQuestionBox(const QString &title, const QString &text, QObject *parent)
{
    // Yes is what Enter picks on the real box.
    return showRequest(YDialogKind::Question, title, text, {YDialogYes, YDialogNo}, YDialogYes, parent);
}

bool showQuestionBox(const QString &title, const QString &text, QObject *parent)
{
    // Any answer but Yes gives false, including YDialogNoButton when the box was closed
    // unanswered.
    return askQuestionBox(title, text, parent) == YDialogYes;
}

void postErrorBox(const QString &text)
{
    PostedBox box;
    box.request = makeRequest(YDialogKind::Critical, QCoreApplication::translate("YDialogs", "错误"), text,
                              {YDialogOk}, YDialogOk);
    post(std::move(box));
}

void postInformationBox(const QString &title, const QString &text)
{
    PostedBox box;
    box.request = makeRequest(YDialogKind::Information, title, text, {YDialogOk}, YDialogOk);
    post(std::move(box));
}

void postQuestionBox(const QString &title, const QString &text, QObject *context, std::function<void(int)> onAnswer)
{
    PostedBox box;
    box.request = makeRequest(YDialogKind::Question, title, text, {YDialogYes, YDialogNo}, YDialogYes);
    // Remembers whether a context was passed at all, before the QPointer can go null.
    box.hasContext = context != nullptr;
    box.context = context;
    box.onAnswer = std::move(onAnswer);
    post(std::move(box));
}

int postedBoxCount()
{
    const PostedBoxes &boxes = posted();
    // Counts the box being shown as one, so one open box with two waiting gives 3.
    return int(boxes.waiting.size()) + (boxes.showing ? 1 : 0);
}

void fatalRepairExit(const QString &text)
{
    qWarning().noquote() << text;
    // An absolute path in the working directory: a bare name would be looked
    // up on PATH and could start some other program.
    const QString program = QDir::current().absoluteFilePath(QStringLiteral("repairer"));
    // If the start fails, a critical box goes through the current handler; the process exits in
    // both cases.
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
    // Zero (YDialogNoButton) means no preset, so setAnswer(0) brings back the request's default
    // button.
    return m_answer != YDialogNoButton ? m_answer : request.defaultButton;
}

// ---- the blocking answerer

struct YBlockingAnswerer::OpenBox
{
    // Exists only on the stack of block(); m_open holds its address while the loop runs.
    QEventLoop loop;
    bool done = false;
    int button = YDialogNoButton;
    QString file;
    bool isFile = false;
};

YBlockingAnswerer::~YBlockingAnswerer()
{
    // Marks every box still open as done with no button and quits its loop, so each pending
    // block() returns YDialogNoButton.
    const QList<OpenBox *> open = m_open;
    for (OpenBox *box : open)
        finish(box, YDialogNoButton, QString());
}

int YBlockingAnswerer::show(const YDialogRequest &request)
{
    m_requests.append(request);
    return block(request, nullptr);
}

QString YBlockingAnswerer::chooseFile()
{
    ++m_filesAsked;
    QString file;
    block(YDialogRequest(), &file);
    return file;
}

// Boxes nest: each call appends its box last, so m_open.last() is always the innermost open box.
int YBlockingAnswerer::block(const YDialogRequest &request, QString *file)
{
    OpenBox box;
    box.isFile = file != nullptr;
    m_open.append(&box);
    // Timers are owned by the box's loop so none outlives it.
    if (m_afterMs >= 0) {
        // The rule is copied when the box opens, so a later answerAfter or answerWhen changes only
        // boxes opened after it.
        const int button = m_ruleButton;
        // The timer's context is the box's own loop, so the timer dies with the box and never
        // calls finish() on a box that is gone.
        QTimer::singleShot(m_afterMs, &box.loop, [this, &box, button] { finish(&box, button, QString()); });
    }
    if (m_condition) {
        // Polls every 5 ms; the done check skips calling the condition again after the box was
        // finished some other way.
        auto *poll = new QTimer(&box.loop);
        const int button = m_ruleButton;
        const std::function<bool()> condition = m_condition;
        QObject::connect(poll, &QTimer::timeout, &box.loop, [this, &box, button, condition] {
            if (!box.done && condition())
                finish(&box, button, QString());
        });
        poll->start(5);
    }
    if (m_onOpen) {
        const auto hook = m_onOpen;
        // Fires on the first turn of the nested loop, so the hook runs while the box counts as
        // open; the request is copied into the lambda.
        QTimer::singleShot(0, &box.loop, [hook, request] { hook(request); });
    }
    // The box's owner going away closes it, as it does a real one.
    if (request.parent) {
        // Connected with the loop as context, so the connection ends with the box even if the
        // owner outlives it.
        QObject::connect(request.parent, &QObject::destroyed, &box.loop,
                         [this, &box] { finish(&box, YDialogNoButton, QString()); });
    }
    // exec() also returns when the program quits: the box then closes unanswered.
    if (!box.done)
        box.loop.exec();
    // The box leaves m_open before block() returns, so openCount() drops back by one.
    m_open.removeOne(&box);
    if (file)
        *file = box.file;
    // When the loop ended without finish(), for example because the program quit, the result is
    // YDialogNoButton and any file stays empty.
    return box.done ? box.button : int(YDialogNoButton);
}

void YBlockingAnswerer::finish(OpenBox *box, int button, const QString &file)
{
    // The first finisher wins: if a timer rule and answer() both reach the same box, the later
    // call is ignored.
    if (box->done)
        return;
    box->done = true;
    box->button = button;
    box->file = file;
    box->loop.quit();
}

void YBlockingAnswerer::answer(int button)
{
    // With no box open, the answer is ignored; it does not apply to the next box.
    if (!m_open.isEmpty())
        finish(m_open.last(), button, QString());
}

void YBlockingAnswerer::answerFile(const QString &path)
{
    // Finishes the innermost box with Ok and the path; an empty path reads to chooseFile() as
    // cancelled.
    if (!m_open.isEmpty())
        finish(m_open.last(), YDialogOk, path);
}

// A negative ms arms no timer at all, and 0 answers on the first turn of each box's loop; any
// condition rule is cleared.
void YBlockingAnswerer::answerAfter(int button, int ms)
{
    m_ruleButton = button;
    m_afterMs = ms;
    m_condition = nullptr;
}

// Clears the timer rule; the condition is checked first about 5 ms after the box opens.
void YBlockingAnswerer::answerWhen(int button, std::function<bool()> condition)
{
    m_ruleButton = button;
    m_afterMs = -1;
    m_condition = std::move(condition);
}

void YBlockingAnswerer::answerManually()
{
    m_ruleButton = YDialogNoButton;
    m_afterMs = -1;
    m_condition = nullptr;
}
