#pragma once

#include "iLive.h"
#include "YLiveSdkReader.h"
#include "YLiveWire.h"

#include <QHash>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <functional>

class QTimer;
class QWebSocket;
class YLiveSdkLog;
class YLiveMedia;

// One operation's callbacks; exactly one of them runs, once.
struct YLiveCallbacks
{
    ilive::iLiveSucCallback suc = nullptr;
    ilive::iLiveErrCallback err = nullptr;
    void *data = nullptr;

    void succeed() const;
    void fail(int code, const char *desc) const;
};

// The SDK's connection to the live relay. Lives on the SDK's own thread; every
// method runs there, and every callback is called from there.
class YLiveSdkNet final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveSdkNet)

public:
    // reconnectMs: the first wait before signing in again after the relay was lost;
    // each failed attempt doubles it, up to half a minute.
    YLiveSdkNet(const QUrl &relayUrl, int requestTimeoutMs, int reconnectMs, std::atomic<bool> *loggedIn,
                YLiveSdkLog *log);
    ~YLiveSdkNet() override;

    void setForceOfflineCallback(ilive::ForceOfflineCallback cb) { m_forceOffline = cb; }
    void setMessageCallback(ilive::iLiveMessageCallback cb, void *data);

    void login(const QByteArray &userId, const QByteArray &sig, const YLiveCallbacks &cb);
    void logout(const YLiveCallbacks &cb);
    void createRoom(const ilive::iLiveRoomOption &option, const YLiveCallbacks &cb);
    void quitRoom(bool closeDevices, const YLiveCallbacks &cb);
    void sendGroupMessage(const ilive::Message &message, const YLiveCallbacks &cb);
    void changeRole(const QByteArray &role, const YLiveCallbacks &cb);
    void setCameraOpen(bool open);
    // Ends the session without callbacks (release).
    void shutdown();

    bool cameraOpen() const { return m_cameraOpen; }
    // The media path; a child of this object, on the same thread.
    YLiveMedia *media() const { return m_media; }

private:
    enum class State { Offline, Connecting, SigningIn, Online };
    using OnResult = std::function<void(int code, const QString &desc)>;
    struct Pending
    {
        OnResult onResult;
        QTimer *timer = nullptr;
    };

    void startSignIn(const QByteArray &userId, const QByteArray &sig, const YLiveCallbacks &cb, bool automatic);
    // After the connection was lost: a session that was signed in signs in again.
    void resumeAfterLoss();
    void stopSigningInAgain();
    void request(YLiveWire::Message message, const OnResult &onResult);
    void sltConnected();
    void sltDisconnected();
    void sltBinaryMessage(const QByteArray &bytes);
    void onEvent(const YLiveRelayEvent &event);
    void closeConnection(int code, const QString &desc, bool tellRoom);
    void leaveRoomLocally(int code, const QString &desc, bool tellRoom);
    void sendPublishState();
    bool mayPublish() const;

    QUrl m_relayUrl;
    int m_requestTimeoutMs;
    int m_reconnectMs;
    int m_retryDelayMs;
    std::atomic<bool> *m_loggedIn;
    YLiveSdkLog *m_log;
    QWebSocket *m_socket = nullptr;
    State m_state = State::Offline;
    QByteArray m_userId;
    QByteArray m_sig;
    YLiveCallbacks m_loginCallbacks; // while Connecting / SigningIn
    // Signed in, and not ended on purpose (sign-out, release, signed in elsewhere, a
    // signature refused): a lost relay is followed by a sign-in of our own.
    bool m_keepSignedIn = false;
    bool m_autoSignIn = false; // the running sign-in is that one, nobody waits for it
    QTimer *m_retryTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    quint32 m_nextRequestId = 1;
    QHash<quint32, Pending> m_pending;

    ilive::ForceOfflineCallback m_forceOffline = nullptr;
    ilive::iLiveMessageCallback m_messageCb = nullptr;
    void *m_messageData = nullptr;

    bool m_joining = false;
    bool m_inRoom = false;
    ilive::iLiveRoomOption m_room;
    QByteArray m_role;
    bool m_cameraOpen = false;
    bool m_published = false;
    YLiveMedia *m_media = nullptr;
};
