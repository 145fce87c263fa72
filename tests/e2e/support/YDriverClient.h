#pragma once

// The test side of the test-only driver: one JSON request per line over the
// local socket the program was told in YANTO_TEST_DRIVER_SOCKET.

#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QString>

#include <functional>

class YDriverClient final
{
public:
    // Tries to connect until timeoutMs has passed (the program may still be starting).
    bool connectTo(const QString &socketName, int timeoutMs = 20000);
    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

    // The answer; {"ok": false, "error": ...} when the program did not answer in time.
    QJsonObject call(const QString &op, QJsonObject args = {}, int timeoutMs = 10000);

    bool exists(const QString &name);   // visible or not
    bool visible(const QString &name);
    bool click(const QString &name, const QJsonObject &extra = {});
    bool type(const QString &name, const QString &text, bool clear = true);
    bool key(const QString &name, const QString &keyName);
    QString text(const QString &name);
    QStringList texts(const QString &name);
    QJsonArray items(const QString &name);
    QJsonValue property(const QString &name, const QString &property);
    QJsonArray dialogs(bool clear = false);
    QStringList windowNames();
    QStringList menuItems();
    bool triggerMenu(const QString &text);
    // Colours ("#rrggbb") of the widget's pixels at the points.
    QStringList pixels(const QString &name, const QList<QPoint> &points, QSize *size = nullptr);

    QString lastError() const { return m_lastError; }

private:
    QLocalSocket m_socket;
    QByteArray m_buffer;
    int m_nextId = 0;
    QString m_lastError;
};

// Polls until the condition holds (true) or timeoutMs passed (false), keeping
// the caller's event loop running.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int stepMs = 100);
