/*
 * Installs a Qt message handler for the object's lifetime. The handler appends each message's text
 * to a static list and passes the message on to the handler that was installed before. Tests then
 * search the list by substring, count or regular expression. The lines are static because the
 * handler is a plain function, and the constructor clears them, so only messages since the latest
 * capture are seen.
 */
#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

// Keeps every log line while installed, and passes it on to Qt Test's handler.
class YTestLogCapture final
{
public:
    YTestLogCapture()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&YTestLogCapture::handle);
        m_previous = s_previous;
    }
    ~YTestLogCapture() { qInstallMessageHandler(m_previous); }
    Q_DISABLE_COPY_MOVE(YTestLogCapture)

    static bool contains(const QString &text)
    {
        for (const QString &line : qAsConst(s_lines))
            if (line.contains(text))
                return true;
        return false;
    }

    // Counts lines, not occurrences: a line holding the text twice counts once.
    static int count(const QString &text)
    {
        int n = 0;
        for (const QString &line : qAsConst(s_lines))
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    static bool matches(const QString &pattern)
    {
        const QRegularExpression re(pattern);
        for (const QString &line : qAsConst(s_lines))
            if (re.match(line).hasMatch())
                return true;
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Only the message text is kept; the type and context are used only for forwarding.
        s_lines.append(message);
        if (s_previous)
            s_previous(type, context, message);
    }

    QtMessageHandler m_previous = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};
