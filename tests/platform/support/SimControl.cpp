/*
 * Test helpers for an in-process simulator: a config with every port set to 0, and a blocking JSON
 * POST to the simulator's control port.
 */
#include "SimControl.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

YSimConfig simTestConfig()
{
    YSimConfig c;
    // Port 0 for every service, so the actual ports are chosen at bind time; simControl reads the
    // real control port from sim.ports().
    c.businessPort = c.resourcePort = c.broadcastPort = c.controlPort = c.livePort = 0;
    c.protoKeyPath = QStringLiteral(YANTO_SIM_PROTOKEY_FILE);
    c.logRequests = qEnvironmentVariableIsSet("YANTO_SIM_TEST_LOG");
    return c;
}

QJsonObject simControl(const YSimServer &sim, const QString &call, const QJsonObject &args)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/control/%2").arg(sim.ports().control).arg(call)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setTransferTimeout(10000);
    QNetworkReply *reply = network.post(request, QJsonDocument(args).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks until the reply finishes. The 10 s transfer timeout aborts a stalled request, which
    // still emits finished. A failed or non-JSON reply parses to a null document, whose object()
    // is empty.
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}
