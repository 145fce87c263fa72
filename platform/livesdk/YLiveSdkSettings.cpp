/*
 * Finds and reads the SDK's JSON settings file. defaultPath tries, in order, the environment
 * variable, a per-user copy, then the file beside the program. load starts from the struct's
 * defaults and overrides only those values that are present and acceptable.
 */
#include "YLiveSdkSettings.h"
#include "YUserFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A JSON boolean is used as it is. Text counts as true only when it is exactly "true", so "TRUE"
// or "yes" give false, not the fallback. Any other JSON type keeps the fallback.
bool flag(const QJsonObject &object, const char *key, bool fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString() == QLatin1String("true");
    return fallback;
}

} // namespace

QString YLiveSdkSettings::defaultPath()
{
    // A non-empty variable wins even when its file does not exist; load then returns the defaults
    // without a warning.
    const QByteArray fromEnv = qgetenv("YANTO_LIVESDK_SETTINGS");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    // Installed, a copy in the user's configuration folder names their platform's relay.
    if (YUserFolders::perUser()) {
        const QString own = YUserFolders::place(YUserFolders::Kind::Config, QStringLiteral("LiveSdk.json"));
        if (QFile::exists(own))
            return own;
    }
    // Without an application object the path is relative, "./Config/LiveSdk.json", resolved
    // against the working directory.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QStringLiteral(".");
    return dir + QStringLiteral("/Config/LiveSdk.json");
}

YLiveSdkSettings YLiveSdkSettings::load(const QString &path, QString *warning)
{
    YLiveSdkSettings settings;
    QFile file(path);
    if (!file.exists())
        return settings;
    QJsonParseError error{};
    // Only the first 64 KiB is read, so a longer file is cut off and normally fails to parse;
    // that, like a file that cannot be opened, ends in the warning below.
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.read(64 * 1024), &error)
                                                             : QJsonDocument();
    if (!doc.isObject()) {
        if (warning)
            *warning = QStringLiteral("%1 is not a JSON object; using defaults").arg(path);
        return settings;
    }
    const QJsonObject object = doc.object();
    const QUrl relay(object.value(QLatin1String("relay")).toString());
    if (relay.isValid() && (relay.scheme() == QLatin1String("ws") || relay.scheme() == QLatin1String("wss")))
        settings.relayUrl = relay;
    settings.testDevices = flag(object, "testDevices", settings.testDevices);
    settings.systemDevices = flag(object, "systemDevices", settings.systemDevices);
    settings.disabled = flag(object, "disabled", settings.disabled);
    const auto positive = [&object](const char *key, int fallback) {
        const QJsonValue value = object.value(QLatin1String(key));
        // Accepts JSON numbers or numeric text such as "250". Text that does not parse gives 0,
        // which, like a negative value, keeps the fallback.
        const int ms = value.isString() ? value.toString().toInt() : value.toInt();
        return ms > 0 ? ms : fallback;
    };
    settings.requestTimeoutMs = positive("requestTimeoutMs", settings.requestTimeoutMs);
    settings.reconnectMs = positive("reconnectMs", settings.reconnectMs);
    return settings;
}
