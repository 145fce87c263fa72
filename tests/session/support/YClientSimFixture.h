#pragma once

// Runs the simulator in-process on free ports and points the client's settings at it.
// Tests run with the deploy folder as working directory, where the message
// definitions, the proto-id map and the status texts lie; everything the client
// writes goes to a temporary folder.

#include "YGlobalConfig.h"
#include "YHttpComm.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"
#include "YReturnStatus.h"
#include "YSimServer.h"
#include "YantoPromiseError.h"
#include "YantoServerComm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class YClientSimFixture
{
public:
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        YSimConfig config;
        config.businessPort = 0;
        config.resourcePort = 0;
        config.broadcastPort = 0;
        config.livePort = 0;
        config.controlEnabled = false;
        config.logRequests = false;
        config.protoKeyPath = QDir::current().absoluteFilePath(QStringLiteral("Config/Protokey.json"));
        QString error;
        if (!m_sim.start(config, &error)) {
            qWarning() << "simulator:" << error;
            return false;
        }

        setUpDefinitions();
        if (!loadProtoIdMap(QStringLiteral("Config/Protokey.json")))
            return false;
        YReturnStatus::instance()->load(QStringLiteral("Config/ResultStatus.json"));

        const QString resource = QStringLiteral("http://127.0.0.1:%1").arg(m_sim.ports().resource);
        YantoServerComm::instance()->setUrl(
            QStringLiteral("http://127.0.0.1:%1/yanto").arg(m_sim.ports().business));
        YGlobalConfig *settings = YGlobalConfig::instance();
        settings->setValue(QStringLiteral("Language"), QStringLiteral("zh_cn"));
        settings->setValue(QStringLiteral("yantoRes"), resource);
        settings->setValue(QStringLiteral("cloudRes"), resource);
        settings->setValue(QStringLiteral("defautLogo"), QStringLiteral("skin/default_logo.png"));
        useDataDir(QStringLiteral("data"));
        return true;
    }

    // The simulator's relay, as the live SDK reaches it.
    QUrl relayUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_sim.ports().live)); }

    // Points the live SDK at the relay, without the machine's devices. The SDK
    // reads its settings once, at its first use: call this before.
    bool pointLiveSdkAtRelay()
    {
        const QString settings = m_dir.filePath(QStringLiteral("LiveSdk.json"));
        QFile file(settings);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(QJsonObject{{"relay", relayUrl().toString()}, {"systemDevices", false}}).toJson());
        file.close();
        qputenv("YANTO_LIVESDK_SETTINGS", settings.toLocal8Bit());
        return true;
    }

    // Points every download folder at a fresh sub-folder of the temporary folder.
    void useDataDir(const QString &name)
    {
        const QString base = m_dir.filePath(name) + QLatin1Char('/');
        YGlobalConfig *settings = YGlobalConfig::instance();
        settings->setValue(QStringLiteral("dataTableDir"), base + QStringLiteral("tables/"));
        settings->setValue(QStringLiteral("giftDir"), base + QStringLiteral("gift"));
        settings->setValue(QStringLiteral("iconDir"), base + QStringLiteral("icon"));
        settings->setValue(QStringLiteral("userPath"), base + QStringLiteral("user/"));
    }

    QString dataPath(const QString &relative) const { return m_dir.filePath(relative); }
    YSimServer &sim() { return m_sim; }

    // Every request the client has started so far.
    static quint32 sent() { return YantoServerComm::instance()->packetCounter(); }

private:
    QTemporaryDir m_dir;
    YSimServer m_sim;
};

// The rejection of a promise after waiting for it; status 1 and no text when it resolved.
template <typename P>
YantoPromiseError settle(const P &promise)
{
    YantoPromiseError result{QString(), 1};
    bool done = false;
    promise.then([&done]() { done = true; },
                 [&result, &done](const YantoPromiseError &e) {
                     result = e;
                     done = true;
                 });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000)
        QTest::qWait(5);
    if (!done)
        return YantoPromiseError{QStringLiteral("still pending"), -999};
    return result;
}
