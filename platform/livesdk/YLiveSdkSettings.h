#pragma once

#include <QString>
#include <QUrl>

// The SDK's own settings file, "Config/LiveSdk.json" beside the program (or the
// file named by YANTO_LIVESDK_SETTINGS; installed, "LiveSdk.json" in the user's
// configuration folder when there is one). A flat JSON object; booleans may be
// JSON booleans or the text "true"/"false". Missing keys keep their defaults.
struct YLiveSdkSettings
{
    QUrl relayUrl = QUrl(QStringLiteral("ws://127.0.0.1:18084"));   // "relay"
    bool testDevices = true;       // "testDevices": test-pattern camera, test-tone microphone
    bool systemDevices = true;     // "systemDevices": the machine's devices through Qt Multimedia
    bool disabled = false;         // "disabled": GetILive() returns null
    int requestTimeoutMs = 10000;  // "requestTimeoutMs": a relay answer later than this fails
    int reconnectMs = 1000;        // "reconnectMs": first wait before signing in again after a lost relay

    static QString defaultPath();
    // A missing file gives the defaults; an unreadable one too, with *warning set.
    static YLiveSdkSettings load(const QString &path, QString *warning = nullptr);
};
