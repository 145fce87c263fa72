#pragma once

#include "YDialogs.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QLocalServer;
class QLocalSocket;
class QWidget;

// Answers one JSON object per line on a local socket: find widgets by object
// name, click, type, read texts and properties, grab pixels, read and answer
// the boxes the program shows, and report event-loop stalls and memory; list
// what a user could act on, change the window's size and state, and read the
// live engine's state.
class YTestDriverServer final : public QObject, public YDialogHandler
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YTestDriverServer)

public:
    explicit YTestDriverServer(QObject *parent = nullptr);
    ~YTestDriverServer() override;

    bool listen(const QString &name, QString *error);

    // YDialogHandler: recorded, answered with the next queued answer or the default.
    int show(const YDialogRequest &request) override;

    QJsonObject handle(const QJsonObject &request);

private:
    void onConnection();
    void onReadable(QLocalSocket *socket);
    QWidget *findWidget(const QJsonObject &request, QString *error) const;
    QJsonObject listControls(const QJsonObject &request);
    QJsonObject changeWindow(const QJsonObject &request);

    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, QByteArray> m_buffers;
    QJsonArray m_dialogs;
    QList<int> m_answers;
    QTimer m_stallProbe;
    QElapsedTimer m_lastTick;
    qint64 m_maxStallMs = 0;
    // What the last "controls" listed: a test names one by its place there.
    QList<QPointer<QWidget>> m_controls;
};
