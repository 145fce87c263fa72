#pragma once

// What the simulator's units share: the answer a business handler gives, who is
// asking, and small helpers for the protoc classes. Everything a unit does runs
// on the simulator's one thread.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <limits>
#include <memory>
#include <string>

namespace google {
namespace protobuf {
class Message;
}
} // namespace google

struct YSimHttpRequest;

// One answer to a business request: a state and, with it, maybe a message.
struct YSimAnswer
{
    int state = 1;
    std::shared_ptr<google::protobuf::Message> message;
    QByteArray setCookie;

    static YSimAnswer withState(int state)
    {
        YSimAnswer a;
        a.state = state;
        return a;
    }
    template <typename T>
    static YSimAnswer with(std::shared_ptr<T> message)
    {
        YSimAnswer a;
        a.message = std::move(message);
        return a;
    }
};

struct YSimCaller
{
    const YSimHttpRequest *request = nullptr;
    QString userId;       // set when the session is valid
    QString sessionId;
    int sessionState = 0; // 1 valid, otherwise the state to answer with
};

namespace YSimText {

inline std::string utf8(const QString &text)
{
    return text.toStdString();
}

inline QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// Nick names and other free texts travel percent-encoded as UTF-8.
inline std::string percent(const QString &text)
{
    return QUrl::toPercentEncoding(text).toStdString();
}

inline bool isUserId(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,20}$"));
    return re.match(id).hasMatch();
}

inline bool isRoomId(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return re.match(id).hasMatch();
}

} // namespace YSimText

template <typename T>
std::shared_ptr<T> ySimReply()
{
    return std::make_shared<T>();
}

// a + b for times and lifetimes that come from outside: never wraps around.
inline qint64 ySimSaturatedAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}
