#pragma once

#include "YSimHttp.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The update feed, its packages and the crash collector. Lives on the
// simulator's thread like everything else there; the core hands it the
// requests of the resource port and the control calls it does not know.
class YSimUpdateService final
{
public:
    struct Options
    {
        // PEM private key that signs packages; empty: the test key built in.
        QString signingKeyPath;
        qint64 maxReportBytes = 512 * 1024;
        int maxReports = 200;
    };

    explicit YSimUpdateService(Options options, std::function<QString()> resourceBase);

    // GET /app/appcast.xml, GET /app/update/<version>.ypk, POST /crash/reports.
    // Nothing when the path is not one of these.
    std::optional<YSimHttpReply> handleResource(const YSimHttpRequest &request);
    // "update-publish", "update-clear", "crash-reports", "crash-clear".
    std::optional<YSimHttpReply> handleControl(const QString &call, const QJsonObject &args);

    // Ways a published update can be broken on purpose.
    enum class Fault { None, BadSignature, NoSignature, WrongLength, NotXml, Stall, Missing };
    static std::optional<Fault> faultByName(const QString &name);

    // The package format: "YPKG1\n", entry count, then per entry the path,
    // a type (0 file), the mode and the bytes; all numbers big-endian.
    static QByteArray buildPackage(const QList<QPair<QString, QByteArray>> &files);
    // DER DSA signature over SHA-256 of data; empty on failure.
    static QByteArray sign(const QByteArray &privatePem, const QByteArray &data, QString *error = nullptr);

private:
    struct Published
    {
        QString version;
        QString notes;
        QByteArray package;
        QByteArray signature; // base64
        Fault fault = Fault::None;
    };
    struct StoredReport
    {
        QString id;
        QString version;
        QString name;
        QString email;
        QString description;
        QByteArray report;
    };

    YSimHttpReply appcast() const;
    YSimHttpReply package(const QString &version) const;
    YSimHttpReply storeReport(const YSimHttpRequest &request);
    YSimHttpReply publish(const QJsonObject &args);
    QByteArray signingKey(QString *error) const;

    Options m_options;
    std::function<QString()> m_resourceBase;
    std::optional<Published> m_published;
    QList<StoredReport> m_reports;
};
