/*
 * Posts crash reports one at a time to the collector as JSON and removes each one the collector
 * confirms as stored. start resets the counters and sends the first report; each reply's finished
 * signal runs sltReplyFinished, which records the outcome, emits sigProgress and calls sendNext.
 * Once all are done, sendNext emits sigFinished with the count sent and the first error.
 */
#include "YCrashReportUploader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

YCrashReportUploader::YCrashReportUploader(YCrashReportStore store, QUrl collector, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_collector(std::move(collector)),
      m_network(new QNetworkAccessManager(this))
{
}

YCrashReportUploader::~YCrashReportUploader()
{
    // Disconnecting first keeps abort from running sltReplyFinished on an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QByteArray YCrashReportUploader::requestBody(const YCrashReport &report, const User &user)
{
    // The raw report bytes travel base64-encoded in the report field.
    const QJsonObject body{
        {"id", report.id},
        {"version", report.version},
        {"name", user.name},
        {"email", user.email},
        {"description", user.description},
        {"report", QString::fromLatin1(report.text.toBase64())},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void YCrashReportUploader::start(const QList<YCrashReport> &reports, const User &user)
{
    m_reports = reports;
    m_user = user;
    m_next = 0;
    m_sent = 0;
    m_error.clear();
    emit sigProgress(0, int(m_reports.size()));
    sendNext();
}

void YCrashReportUploader::sendNext()
{
    // An empty list finishes at once with 0 of 0 and no error.
    if (m_next >= m_reports.size()) {
        emit sigFinished(m_sent, int(m_reports.size()), m_error);
        return;
    }
    QNetworkRequest request(m_collector);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(m_timeoutMs);
    m_reply = m_network->post(request, requestBody(m_reports.at(m_next), m_user));
    connect(m_reply, &QNetworkReply::finished, this, &YCrashReportUploader::sltReplyFinished);
}

void YCrashReportUploader::sltReplyFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // deleteLater defers the deletion, so reply can still be read below.
    reply->deleteLater();
    const YCrashReport &report = m_reports.at(m_next);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // Counts as stored only with no network error, HTTP 200 and stored true in the answer;
    // anything else leaves the report in the store.
    if (reply->error() == QNetworkReply::NoError && status == 200 && answer.value("stored").toBool()) {
        // Stored: gone from here, so it is never sent twice.
        m_store.remove(report);
        ++m_sent;
    } else if (m_error.isEmpty()) {
        // Only the first failure's message is kept: the network error, or else the status and the
        // answer's error field.
        m_error = reply->error() != QNetworkReply::NoError
                      ? reply->errorString()
                      : QStringLiteral("HTTP %1 %2").arg(status).arg(answer.value("error").toString());
    }
    ++m_next;
    emit sigProgress(m_next, int(m_reports.size()));
    sendNext();
}
