/*
 * Serves a line-based JSON protocol on a local socket through which a test reads and drives the
 * program's widgets. onConnection gives each client its own buffer; onReadable cuts it at
 * newlines, passes each JSON object to handle and writes back one compact JSON answer per line,
 * carrying the request's id. As the dialog handler, show answers each box from the queue the
 * "answer" op fills, or with its default button, and records it for the "dialogs" op. listControls
 * numbers the widgets a user could act on, and later requests can name one by that number through
 * findWidget.
 */
#include "YTestDriverServer.h"

#include "YLiveMgr.h"
#include "YSingleton.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

#include <unistd.h>

namespace {

// The probe's period; a tick that comes this much plus N ms after the last one counts as an N ms
// stall.
constexpr int kStallProbeMs = 5;
// A client whose unfinished line grows past 1 MiB is disconnected.
constexpr int kMaxLineBytes = 1 << 20;

// Every failure answer has ok false and the error text; onReadable adds the id.
QJsonObject fail(const QString &text)
{
    return {{"ok", false}, {"error", text}};
}

// Numbers of every width become JSON doubles, so 64-bit values above 2^53 lose precision; a
// variant that fromVariant turns into null is sent as its string form instead.
QJsonValue toJson(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(v.toStringList());
    default:
        return QJsonValue::fromVariant(v).isNull() ? QJsonValue(v.toString()) : QJsonValue::fromVariant(v);
    }
}

// Picks the widget's own words by its type, the current item for a QComboBox; a widget of none of
// these types gives its accessible name, or else its window title.
QString textOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *t = qobject_cast<QTextEdit *>(w))
        return t->toPlainText();
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return p->toPlainText();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (!w->accessibleName().isEmpty())
        return w->accessibleName(); // painted widgets name their words there
    return w->windowTitle();
}

// Searches only the descendants of w, not w itself; a part counts only when it would be visible
// once its window is shown, so text on a hidden page does not match.
bool showsText(QWidget *w, const QString &text)
{
    const QList<QWidget *> parts = w->findChildren<QWidget *>();
    return std::any_of(parts.cbegin(), parts.cend(), [&text](QWidget *part) {
        return part->isVisibleTo(part->window()) && textOf(part).contains(text);
    });
}

// The geometry is relative to the parent widget, or to the screen for a window.
QJsonObject describe(QWidget *w)
{
    const QRect g = w->geometry();
    return {{"name", w->objectName()},
            {"class", QString::fromLatin1(w->metaObject()->className())},
            {"visible", w->isVisible()},
            {"enabled", w->isEnabled()},
            {"text", textOf(w)},
            {"x", g.x()}, {"y", g.y()}, {"width", g.width()}, {"height", g.height()}};
}

// statm's second field counts resident pages; with 4096-byte pages 5000 pages give 5000 × 4 =
// 20000 KB. Gives -1 when the file cannot be read or has fewer than two fields.
qint64 residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Boxes and dialogs that hold the user until answered.
QStringList openModals()
{
    QStringList out;
    // Only windows are checked, and each is reported by its class name.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isModal())
            out << QString::fromLatin1(w->metaObject()->className());
    }
    return out;
}

// The live engine's own view of the room, to set against what the window shows.
// Never creates the engine: asked before sign-in or after it went, it is absent.
QJsonObject engineState()
{
    // Checked first because instance() would create the engine.
    if (!YSingleton<YLiveMgr>::exists())
        return {{"ok", true}, {"exists", false}};
    const YLiveMgr *live = YLiveMgr::instance();
    return {{"ok", true},
            {"exists", true},
            {"inRoom", live->m_inRoom},
            {"roomId", live->m_roomId},
            {"roomKind", live->m_roomKind},
            {"ownRoomState", live->m_ownRoomState},
            {"identity", live->m_identity},
            {"liveUserId", live->m_liveUserId},
            {"micAdminId", live->m_micAdminId},
            {"memberCount", live->m_memberModel.rowCount()}};
}

// A name missing from this table gives Key_unknown, which the "type" op reports as an error.
Qt::Key keyByName(const QString &name)
{
    static const QHash<QString, Qt::Key> keys = {{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter},
                                                 {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
                                                 {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete},
                                                 {"Down", Qt::Key_Down}, {"Up", Qt::Key_Up}};
    return keys.value(name, Qt::Key_unknown);
}

} // namespace

YTestDriverServer::YTestDriverServer(QObject *parent) : QObject(parent)
{
    // How long the event loop was away, measured by a timer that should run every few ms.
    m_stallProbe.setParent(this);
    m_stallProbe.setTimerType(Qt::PreciseTimer);
    connect(&m_stallProbe, &QTimer::timeout, this, [this] {
        // restart() gives the time since the last tick and the period is taken off, so a tick 45
        // ms late from the last gives a 40 ms stall; on-time ticks give about 0 and never lower
        // the maximum.
        const qint64 gap = m_lastTick.restart() - kStallProbeMs;
        m_maxStallMs = std::max(m_maxStallMs, gap);
    });
    // Started before the timer, so the first gap is measured from construction.
    m_lastTick.start();
    m_stallProbe.start(kStallProbeMs);
}

YTestDriverServer::~YTestDriverServer()
{
    // Clears the dialog seam only while it still points here, so a handler installed later is
    // kept.
    if (dialogHandler() == this)
        setDialogHandler(nullptr);
}

bool YTestDriverServer::listen(const QString &name, QString *error)
{
    m_server = new QLocalServer(this);
    // Only this user's processes may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Removes a socket file of the same name left by an earlier run, which would otherwise make
    // listen fail.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        *error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &YTestDriverServer::onConnection);
    return true;
}

void YTestDriverServer::onConnection()
{
    // Takes every pending connection, since one signal can stand for several.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        // The socket is captured by pointer; its buffer entry goes at disconnect, and
        // m_buffers.contains in onReadable tells whether it is still live.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void YTestDriverServer::onReadable(QLocalSocket *socket)
{
    // operator[] makes an empty buffer if the entry is missing.
    QByteArray &buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    int end;
    // Each complete line is handled in arrival order; an unfinished remainder waits for the next
    // read.
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        QJsonObject answer = doc.isObject() ? handle(doc.object()) : fail(QStringLiteral("not a JSON object"));
        // Inserting an absent id removes the key, so a request without an id gets an answer
        // without one.
        answer.insert("id", doc.object().value("id"));
        if (!m_buffers.contains(socket))
            return; // gone while a handler ran the event loop
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
    // Checked after all complete lines are taken out, so only the unfinished line counts toward
    // the limit.
    if (buffer.size() > kMaxLineBytes)
        socket->abort();
}

int YTestDriverServer::show(const YDialogRequest &request)
{
    // Queued answers are used first-in first-out; with the queue empty the box takes its default
    // button, so no box waits for a person.
    const int answer = m_answers.isEmpty() ? request.defaultButton : m_answers.takeFirst();
    // Also in the log: a box shown on the way out is still there to read.
    qInfo().noquote() << QStringLiteral("message box %1 [%2] %3")
                             .arg(dialogKindName(request.kind), request.title, request.text);
    QJsonArray buttons;
    for (int b : request.buttons)
        buttons.append(b);
    m_dialogs.append(QJsonObject{{"kind", dialogKindName(request.kind)},
                                 {"title", request.title},
                                 {"text", request.text},
                                 {"buttons", buttons},
                                 {"answer", answer},
                                 {"time", QDateTime::currentMSecsSinceEpoch()}});
    return answer;
}

QWidget *YTestDriverServer::findWidget(const QJsonObject &request, QString *error) const
{
    const QString name = request.value("name").toString();
    const QString className = request.value("class").toString();
    const QString window = request.value("window").toString();
    // One row of many alike: the one with this text in it.
    const QString withText = request.value("withText").toString();
    // A "control" number alone is enough; otherwise at least a name or a class is needed.
    if (name.isEmpty() && className.isEmpty() && !request.contains("control")) {
        *error = QStringLiteral("name or class missing");
        return nullptr;
    }
    if (request.contains("control")) {
        // A missing or non-number "control" gives -1 and so the "gone" error, as does an entry
        // whose widget no longer exists.
        const int at = request.value("control").toInt(-1);
        QWidget *w = at >= 0 && at < m_controls.size() ? m_controls.at(at).data() : nullptr;
        if (!w)
            *error = QStringLiteral("control %1 is gone").arg(at);
        return w;
    }
    QWidget *hidden = nullptr;
    const QList<QWidget *> all = QApplication::allWidgets();
    // Every condition given must hold: an exact object name, a class that w is or inherits, the
    // text somewhere in its children, and a window whose object or class name matches. The first
    // visible match wins; otherwise the first hidden one is returned.
    for (QWidget *w : all) {
        if (!name.isEmpty() && w->objectName() != name)
            continue;
        if (!className.isEmpty() && !w->inherits(className.toLatin1().constData()))
            continue;
        if (!withText.isEmpty() && !showsText(w, withText))
            continue;
        if (!window.isEmpty()) {
            QWidget *top = w->window();
            if (top->objectName() != window && QString::fromLatin1(top->metaObject()->className()) != window)
                continue;
        }
        if (w->isVisible())
            return w;
        if (!hidden)
            hidden = w;
    }
    // The error is set only when nothing matched at all.
    if (!hidden)
        *error = QStringLiteral("no widget named %1").arg(name.isEmpty() ? className : name);
    return hidden;
}

// Ops that need no widget are answered first; every later op goes through findWidget. "find"
// reports no match as success with found false, while the ops after it fail when no widget
// matches.
QJsonObject YTestDriverServer::handle(const QJsonObject &request)
{
    const QString op = request.value("op").toString();
    if (op == QLatin1String("windows")) {
        QJsonArray out;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() || request.value("all").toBool())
                out.append(describe(w));
        }
        return {{"ok", true}, {"windows", out}};
    }
    if (op == QLatin1String("dialogs")) {
        // Copied before clearing, so this answer still holds the entries it clears.
        const QJsonArray out = m_dialogs;
        if (request.value("clear").toBool())
            m_dialogs = QJsonArray();
        return {{"ok", true}, {"dialogs", out}};
    }
    if (op == QLatin1String("answer")) {
        // A missing button means YDialogOk; each queued value is used by the next box shown, in
        // order.
        m_answers.append(request.value("button").toInt(YDialogOk));
        return {{"ok", true}};
    }
    if (op == QLatin1String("stats")) {
        const QStringList modals = openModals();
        // Built before the reset, so the answer holds the maximum that is being cleared.
        const QJsonObject out{{"ok", true}, {"maxStallMs", double(m_maxStallMs)}, {"rssKb", double(residentKb())},
                              {"widgets", QApplication::allWidgets().size()},
                              {"modals", QJsonArray::fromStringList(modals)},
                              {"popup", QApplication::activePopupWidget() != nullptr}};
        if (request.value("reset").toBool())
            m_maxStallMs = 0;
        return out;
    }
    if (op == QLatin1String("engine"))
        return engineState();
    if (op == QLatin1String("controls"))
        return listControls(request);
    if (op == QLatin1String("window"))
        return changeWindow(request);
    if (op == QLatin1String("closeModal")) {
        // As Escape would: a dialog is rejected, anything else closed.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return fail(QStringLiteral("no modal window open"));
        const QString className = QString::fromLatin1(modal->metaObject()->className());
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            QTimer::singleShot(0, dialog, &QDialog::reject);
        else
            QTimer::singleShot(0, modal, &QWidget::close);
        return {{"ok", true}, {"closed", className}};
    }
    if (op == QLatin1String("menu")) {
        // The open popup menu: list its actions, or trigger one by its text.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return fail(QStringLiteral("no menu open"));
        if (request.value("close").toBool()) {
            // activePopupWidget gives the topmost popup, so nested sub-menus close innermost first
            // until none is left.
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            return {{"ok", true}};
        }
        const QString text = request.value("trigger").toString();
        QJsonArray texts;
        for (QAction *action : menu->actions()) {
            texts.append(action->text());
            // The first action whose text matches exactly is used; a match is found only while
            // scanning, so the list in texts stops there.
            if (!text.isEmpty() && action->text() == text) {
                if (!action->isEnabled())
                    return fail(QStringLiteral("menu item %1 is disabled").arg(text));
                // Chosen the way the keyboard does, so a menu run by exec() returns
                // the action; an entry with a sub-menu opens it for the next call.
                menu->setActiveAction(action);
                const Qt::Key key = action->menu() ? Qt::Key_Right : Qt::Key_Return;
                QPointer<QMenu> target(menu);
                // The key is sent from the event loop after the answer; the QPointer skips it if
                // the menu has been deleted by then.
                QTimer::singleShot(0, menu, [target, key] {
                    if (target)
                        QTest::keyClick(target, key);
                });
                return {{"ok", true}};
            }
        }
        if (!text.isEmpty())
            return fail(QStringLiteral("no menu item %1").arg(text));
        return {{"ok", true}, {"items", texts}};
    }

    QString error;
    QWidget *w = findWidget(request, &error);
    if (op == QLatin1String("find"))
        return w ? QJsonObject{{"ok", true}, {"found", true}, {"widget", describe(w)}}
                 : QJsonObject{{"ok", true}, {"found", false}};
    if (!w)
        return fail(error);

    if (op == QLatin1String("text"))
        return {{"ok", true}, {"text", textOf(w)}};
    if (op == QLatin1String("texts")) {
        // Every label and text under the widget, in creation order: feeds and lists of rows.
        QJsonArray out;
        // Only the parts with this name: rows marked by the look they were given.
        const QString childName = request.value("childName").toString();
        // findChildren searches all depths; isVisibleTo(w) drops parts hidden inside w even when w
        // itself is not shown.
        for (QWidget *child : w->findChildren<QWidget *>()) {
            if (!child->isVisibleTo(w) || (!childName.isEmpty() && child->objectName() != childName))
                continue;
            // A QLineEdit or QPlainTextEdit is listed only when it has an accessible name; empty
            // texts are left out.
            if (qobject_cast<QLabel *>(child) || qobject_cast<QTextEdit *>(child) || qobject_cast<QAbstractButton *>(child)
                || !child->accessibleName().isEmpty()) {
                const QString t = textOf(child);
                if (!t.isEmpty())
                    out.append(t);
            }
        }
        return {{"ok", true}, {"texts", out}};
    }
    if (op == QLatin1String("items")) {
        auto *view = qobject_cast<QAbstractItemView *>(w);
        if (!view || !view->model())
            return fail(QStringLiteral("%1 is not an item view").arg(w->objectName()));
        QJsonArray out;
        const QAbstractItemModel *model = view->model();
        // Only rows under the view's root, column 0; user roles UserRole to UserRole+4 appear
        // under the keys "0" to "4", so data at Qt::UserRole + 2 comes out as "2".
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            const QModelIndex index = model->index(r, 0, view->rootIndex());
            QJsonObject row{{"display", model->data(index, Qt::DisplayRole).toString()}};
            for (int role = Qt::UserRole; role <= Qt::UserRole + 4; ++role) {
                const QVariant v = model->data(index, role);
                if (v.isValid())
                    row.insert(QString::number(role - Qt::UserRole), toJson(v));
            }
            out.append(row);
        }
        return {{"ok", true}, {"items", out}};
    }
    if (op == QLatin1String("property")) {
        // Reads a declared or dynamic property; an invalid variant means the name is unknown.
        const QVariant v = w->property(request.value("property").toString().toLatin1().constData());
        if (!v.isValid())
            return fail(QStringLiteral("no property %1").arg(request.value("property").toString()));
        return {{"ok", true}, {"value", toJson(v)}};
    }
    if (op == QLatin1String("setProperty")) {
        // Only declared properties may be set, because setProperty on an unknown name would add a
        // dynamic property instead.
        const bool known = w->metaObject()->indexOfProperty(request.value("property").toString().toLatin1()) >= 0;
        if (!known || !w->setProperty(request.value("property").toString().toLatin1().constData(),
                                      request.value("value").toVariant()))
            return fail(QStringLiteral("cannot set %1").arg(request.value("property").toString()));
        return {{"ok", true}};
    }
    if (op == QLatin1String("click")) {
        // Checked now, while the click itself runs later from the event loop.
        if (!w->isVisible() || !w->isEnabled())
            return fail(QStringLiteral("%1 is hidden or disabled").arg(w->objectName()));
        const Qt::MouseButton button = request.value("button").toString() == QLatin1String("right")
            ? Qt::RightButton : Qt::LeftButton;
        // Clicks run from the event loop after the answer: one that opens a modal
        // menu or box must not hold the test's call.
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && button == Qt::LeftButton) {
            // QAbstractButton::click() emits the button's signals without needing its place on the
            // screen.
            QTimer::singleShot(0, b, [b] { b->click(); });
            return {{"ok", true}};
        }
        // The default point is the widget's centre; x and y are in the widget's coordinates, and y
        // is 0 when only x is given.
        QPoint at = w->rect().center();
        if (request.contains("x"))
            at = QPoint(request.value("x").toInt(), request.value("y").toInt());
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && request.contains("row")) {
            // Item views take the mouse on their viewport, so the point becomes the row's centre
            // there; scrollTo comes first so the row has a place in view.
            const QModelIndex index = view->model()->index(request.value("row").toInt(), 0, view->rootIndex());
            view->scrollTo(index);
            at = view->visualRect(index).center();
            w = view->viewport();
        }
        if (button == Qt::RightButton) {
            // As the desktop delivers it: the press, the context menu event, the
            // release. A menu opened by either runs modally, so after the answer.
            QTimer::singleShot(0, w, [w, at] {
                // The press can delete w, for example by closing its window, so each later step
                // checks the pointer first.
                QPointer<QWidget> target(w);
                QTest::mousePress(w, Qt::RightButton, Qt::NoModifier, at);
                if (!target)
                    return;
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
                QApplication::sendEvent(w, &event);
                if (target)
                    QTest::mouseRelease(w, Qt::RightButton, Qt::NoModifier, at);
            });
            return {{"ok", true}};
        }
        // Only a left click on a widget that is not a button reaches here.
        QTimer::singleShot(0, w, [w, button, at] { QTest::mouseClick(w, button, Qt::NoModifier, at); });
        return {{"ok", true}};
    }
    if (op == QLatin1String("type")) {
        if (!w->isEnabled())
            return fail(QStringLiteral("%1 is disabled").arg(w->objectName()));
        // An editable combo box types into its line edit.
        if (auto *c = qobject_cast<QComboBox *>(w); c && c->isEditable() && c->lineEdit())
            w = c->lineEdit();
        if (request.value("clear").toBool()) {
            // Clearing covers only QLineEdit and QTextEdit; other widgets keep their text.
            if (auto *e = qobject_cast<QLineEdit *>(w))
                e->clear();
            else if (auto *t = qobject_cast<QTextEdit *>(w))
                t->clear();
        }
        // Focus moves first, as a user's typing would move it.
        w->setFocus();
        const QString text = request.value("text").toString();
        if (!text.isEmpty()) {
            // Committed as an input method does, so Chinese goes in too and the
            // widget sees it as the user's edit.
            QInputMethodEvent event;
            event.setCommitString(text);
            QApplication::sendEvent(w, &event);
        }
        const QString key = request.value("key").toString();
        if (!key.isEmpty()) {
            // The key follows the text, so {"text": "abc", "key": "Return"} types and then
            // submits.
            const Qt::Key k = keyByName(key);
            if (k == Qt::Key_unknown)
                return fail(QStringLiteral("unknown key %1").arg(key));
            QTest::keyClick(w, k);
        }
        return {{"ok", true}};
    }
    if (op == QLatin1String("invoke")) {
        const QByteArray method = request.value("method").toString().toLatin1();
        // The slot runs after the answer; invokeMethod fails only when w has no invokable method
        // of that name taking no arguments.
        if (!QMetaObject::invokeMethod(w, method.constData(), Qt::QueuedConnection))
            return fail(QStringLiteral("no slot %1").arg(QString::fromLatin1(method)));
        return {{"ok", true}};
    }
    if (op == QLatin1String("grab")) {
        // RGB32 gives plain colours; each point outside the image gets an empty string, each
        // inside one its colour as "#rrggbb".
        const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QJsonObject out{{"ok", true}, {"width", image.width()}, {"height", image.height()}};
        QJsonArray colors;
        for (const QJsonValue &p : request.value("points").toArray()) {
            const QJsonArray xy = p.toArray();
            const QPoint at(xy.at(0).toInt(), xy.at(1).toInt());
            colors.append(image.rect().contains(at) ? QColor(image.pixel(at)).name() : QString());
        }
        out.insert("colors", colors);
        if (request.value("png").toBool()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            // The PNG goes as base64 text so it fits in the one-line JSON answer.
            out.insert("png", QString::fromLatin1(png.toBase64()));
        }
        return out;
    }
    return fail(QStringLiteral("unknown op %1").arg(op));
}

// m_controls is rebuilt on each call, so a number from an earlier list may now name another
// widget; each number equals the entry's place in this answer. An empty "classes" list gives no
// controls.
QJsonObject YTestDriverServer::listControls(const QJsonObject &request)
{
    // What a user could act on now: visible, enabled, of the asked kinds, in a
    // visible window (a modal one shuts the others out, as it does for a user).
    QStringList kinds;
    for (const QJsonValue &v : request.value("classes").toArray())
        kinds << v.toString();
    QWidget *modal = QApplication::activeModalWidget();
    m_controls.clear();
    QJsonArray out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || (modal && top != modal) || qobject_cast<QMenu *>(top))
            continue;
        QList<QWidget *> candidates = top->findChildren<QWidget *>();
        // The window itself is a candidate too; popup menus are skipped and are handled by the
        // "menu" op.
        candidates.prepend(top);
        for (QWidget *w : candidates) {
            if (!w->isVisible() || !w->isEnabled() || w->width() <= 0 || w->height() <= 0)
                continue;
            const bool wanted = std::any_of(kinds.cbegin(), kinds.cend(), [w](const QString &kind) {
                return w->inherits(kind.toLatin1().constData());
            });
            if (!wanted)
                continue;
            QJsonObject entry = describe(w);
            entry.insert("control", m_controls.size());
            entry.insert("window", top->objectName().isEmpty() ? QString::fromLatin1(top->metaObject()->className())
                                                                : top->objectName());
            if (auto *view = qobject_cast<QAbstractItemView *>(w))
                entry.insert("rows", view->model() ? view->model()->rowCount(view->rootIndex()) : 0);
            m_controls.append(w);
            out.append(entry);
        }
    }
    return {{"ok", true}, {"controls", out}};
}

QJsonObject YTestDriverServer::changeWindow(const QJsonObject &request)
{
    QString error;
    // Acts on the window that holds the found widget, not on the widget itself.
    QWidget *w = findWidget(request, &error);
    if (!w)
        return fail(error);
    QWidget *top = w->window();
    const QString state = request.value("state").toString();
    if (state == QLatin1String("minimized"))
        top->showMinimized();
    else if (state == QLatin1String("maximized"))
        top->showMaximized();
    else if (state == QLatin1String("normal"))
        top->showNormal();
    else if (!state.isEmpty())
        return fail(QStringLiteral("unknown window state %1").arg(state));
    // Without a state only the size changes; a width without a height asks for height 0.
    if (request.contains("width"))
        top->resize(request.value("width").toInt(), request.value("height").toInt());
    return {{"ok", true}, {"minimized", top->isMinimized()}, {"width", top->width()}, {"height", top->height()}};
}
