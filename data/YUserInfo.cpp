/*
 * Holds a user's public record and avatar, and fills them from the server. YUserBaseInfo chooses
 * the avatar by logo time: zero means the configured default, a positive time a 256-px view from
 * the resource host, and -1 a third-party icon address asked of the server first. Every download
 * passes through storeLogo, which checks and re-encodes the bytes on the picture pool before the
 * file is written. YUserInfo adds the level fields and the detail requests. Each continuation
 * holds the object through a QPointer and throws goneError or logoError when it was destroyed
 * before the answer came.
 */
#include "YUserInfo.h"

#include "YFileUtil.h"
#include "YFirstLetter.h"
#include "YGlobalConfig.h"
#include "YHttpComm.h"
#include "YPathSafety.h"
#include "YPictureGuard.h"
#include "YPromiseFailureLog.h"
#include "YProtoMsg.h"
#include "YResponseCheck.h"
#include "YantoPromiseError.h"
#include "YantoServerComm.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

using QtPromise::QPromise;

namespace {

QString config(const char *key)
{
    return YGlobalConfig::instance()->value(QLatin1String(key));
}

YantoPromiseError logoError()
{
    return YantoPromiseError{QStringLiteral("获取logo失败"), 0};
}

// The object went away while its request was under way.
YantoPromiseError goneError()
{
    return YantoPromiseError{QStringLiteral("用户对象已释放"), 0};
}

// Returns -1 for anything but a hex digit, which makes decodeNickName copy the '%' unchanged.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the only element of the answer's "list"; anything else is the given error.
void readSingleEntry(const YProtoMsgPtr &msg, YProtoMsg *entry, const QString &moreThanOne)
{
    google::protobuf::Message *element = nullptr;
    // An empty list fails just like a list of two or more, throwing the given text with status 0.
    if (msg->fieldSize(QStringLiteral("list")) != 1
        || !msg->mutableRepeatedMessage(QStringLiteral("list"), 0, &element)
        || !entry->attach(element))
        throw YantoPromiseError{moreThanOne, 0};
}

} // namespace

// Decodes %XX escapes at the byte level and then reads the bytes as UTF-8, so "%41%42" becomes
// "AB" and a multi-byte character split over several escapes is joined again; an escape with a
// non-hex digit, such as "%zz", is copied as it stands.
QString decodeNickName(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        // The bound makes sure both digits exist: for "a%4" the '%' is at index 1, 1 + 2 < 3
        // fails, and the '%' is copied.
        if (in.at(i) == '%' && i + 2 < in.size()) {
            const int hi = hexValue(in.at(i + 1));
            const int lo = hexValue(in.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                out.append(static_cast<char>((hi << 4) | lo));
                // Skips the two digits; the loop's ++i then steps past the escape.
                i += 2;
                continue;
            }
        }
        out.append(in.at(i));
    }
    return QString::fromUtf8(out);
}

// ---- YUserBaseInfo ----

YUserBaseInfo::YUserBaseInfo(QObject *parent)
    : QObject(parent)
{
}

YUserBaseInfo::~YUserBaseInfo() = default;

void YUserBaseInfo::setNikeName(const QString &name)
{
    // Emits both signals even when the name is unchanged, with the user id as it stands at that
    // moment.
    m_nikeName = name;
    emit nikeNameChanged();
    emit sigDataChanged(m_userId);
}

void YUserBaseInfo::setLogoPath(const QString &path)
{
    m_logoPath = path;
    emit logoPathChanged();
    emit sigDataChanged(m_userId);
}

QString YUserBaseInfo::logoFilePath() const
{
    const QString ownId = config("userid");
    // Both ids become parts of the path, so either one failing the check yields an empty path,
    // which storeLogo turns into a rejection.
    if (!isSafeFileId(ownId) || !isSafeFileId(m_userId)) {
        qWarning().noquote() << QStringLiteral("用户id不是合法文件名，不保存头像:") << ownId
                             << m_userId;
        return QString();
    }
    // userPath is joined without a separator, so it has to end with one; for example, ids 1001 and
    // 2002 give <userPath>1001/logo/users/2002.jpg.
    return config("userPath") + ownId + QStringLiteral("/logo/users/") + m_userId
        + QStringLiteral(".jpg");
}

QPromise<void> YUserBaseInfo::storeLogo(const QByteArray &bytes)
{
    const QString path = logoFilePath();
    if (path.isEmpty())
        return QPromise<void>::reject(logoError());
    QPointer<YUserBaseInfo> self(this);
    // runLater gets a null owner, so the completion always runs and the promise never stays
    // pending; the QPointer only decides whether the object can still take the path.
    return QPromise<void>([self, bytes, path](const QtPromise::QPromiseResolve<void> &resolve,
                                              const QtPromise::QPromiseReject<void> &reject) {
        YPictureGuard::runLater(
            nullptr,
            [bytes, path] {
                YPictureGuard::Result result = YPictureGuard::decode(bytes);
                if (!result.accepted())
                    return result;
                // Stored as decoded: the file holds only a picture that passed the guard.
                QByteArray jpeg;
                QBuffer buffer(&jpeg);
                buffer.open(QIODevice::WriteOnly);
                // Any failure to make the directory, encode or write becomes a default Result,
                // Missing, which refused() does not count, so getLogo passes that error on instead
                // of showing the default avatar.
                if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !result.image.save(&buffer, "JPG")
                    || !writeFileAtomically(path, jpeg))
                    return YPictureGuard::Result();
                return result;
            },
            [self, path, resolve, reject](const YPictureGuard::Result &result) {
                // Recorded before the verdict is handled, so getLogo's fail handler can tell a
                // refused picture from other failures.
                if (self)
                    self->m_logoRefused = result.refused();
                if (!result.accepted()) {
                    qWarning().noquote() << QStringLiteral("头像不可用:") << YPictureGuard::describe(result.verdict);
                    reject(logoError());
                    return;
                }
                if (!self) {
                    reject(goneError());
                    return;
                }
                // setLogoPath emits logoPathChanged and sigDataChanged on the object's own thread
                // before the promise resolves.
                self->setLogoPath(path);
                resolve();
            });
    });
}

QPromise<QString> YUserBaseInfo::getLogo()
{
    // Only a stored download sets m_logoLoaded; a default or refused avatar is looked up again on
    // the next call.
    if (m_logoLoaded)
        return QPromise<QString>::resolve(m_logoPath);
    QPointer<YUserBaseInfo> self(this);
    // Cleared before the request, so a refusal from an earlier call cannot turn this call's other
    // failures into the default avatar.
    m_logoRefused = false;
    return updateLogo(m_userId, m_logoTime)
        .then([self]() -> QString {
            if (!self)
                throw goneError();
            return self->m_logoPath;
        })
        .fail([self](const YantoPromiseError &error) -> QString {
            // A refused picture shows the default avatar rather than a blank.
            if (!self || !self->m_logoRefused)
                throw error;
            qInfo().noquote() << QStringLiteral("头像不可用，显示默认头像:") << self->m_userId;
            // Written directly rather than through setLogoPath, so no change signal is emitted for
            // the default avatar.
            self->m_logoPath = config("defautLogo");
            return self->m_logoPath;
        });
}

QPromise<void> YUserBaseInfo::updateLogo(const QString &userId, int logoTime)
{
    // Zero means the user has no avatar of their own: the default path is set and nothing is
    // downloaded.
    if (logoTime == 0) {
        m_logoPath = config("defautLogo");
        return QPromise<void>::resolve();
    }
    if (logoTime > 0) {
        // For example, user 2002 with logo time 17 gives
        // <cloudRes>/app/logo/user/2002?imageView2/0/w/256/h/256&17, so a new logo time yields a
        // new address.
        const QString address = config("cloudRes") + QStringLiteral("/app/logo/") + QStringLiteral("user/")
            + userId + QStringLiteral("?imageView2/0") + QStringLiteral("/w/") + QStringLiteral("256")
            + QStringLiteral("/h/") + QStringLiteral("256") + QLatin1Char('&')
            + QString::number(logoTime);
        return downloadLogo(address);
    }
    // Only -1 is left for the server lookup; any other negative value rejects.
    if (logoTime != -1)
        return QPromise<void>::reject(YantoPromiseError{QStringLiteral("LogoTime有误"), 0});

    YProtoMsg request;
    request.create(QStringLiteral("MyCmd.proto"), QStringLiteral("MyCmd.getUserOptList"));
    request.addString(QStringLiteral("userIds"), userId);
    request.setInt64(QStringLiteral("type"), YUserInfo::ThirdIconMask);
    QPointer<YUserBaseInfo> self(this);
    return YantoServerComm::instance()
        ->send(QStringLiteral("MyCmd.getUserOptList"), &request)
        .then([self](const YantoServerResponse &response) {
            // requireSuccess and readSingleEntry throw before self is checked, so a failed answer
            // rejects with its own error even when the object is already gone.
            const YProtoMsgPtr msg = requireSuccess(response);
            YProtoMsg entry;
            readSingleEntry(msg, &entry, QStringLiteral("getDetail more than one result"));
            QString address;
            entry.getString(QStringLiteral("thirdIconurl"), &address);
            if (!self)
                throw goneError();
            // Returning the inner promise makes updateLogo settle only when the download and the
            // store have both settled.
            return self->downloadLogo(address);
        });
}

QPromise<void> YUserBaseInfo::downloadLogo(const QString &address)
{
    QPointer<YUserBaseInfo> self(this);
    return YHttpComm::instance()
        ->get(QUrl(address))
        .then([self](const QByteArray &body) {
            // A picture that does not decode or cannot be stored settles as a failure
            // instead of leaving the caller waiting.
            if (!self)
                throw logoError();
            // m_logoLoaded is set only after storeLogo resolves, so a refused or unsaved picture
            // leaves the next getLogo free to try again.
            return self->storeLogo(body).then([self] {
                if (self)
                    self->m_logoLoaded = true;
            });
        })
        .fail([](const YantoPromiseError &) { throw logoError(); });
}

void YUserBaseInfo::sltGetLogo(int nHttpStatus, QByteArray bArrResponse)
{
    // Only an HTTP 200 answer is stored; other statuses are dropped without a log line here.
    if (nHttpStatus == 200)
        ignoreFailure(storeLogo(bArrResponse), "an unusable picture is logged where it is checked");
}

// ---- YUserInfo ----

YUserInfo::YUserInfo(QObject *parent)
    : YUserBaseInfo(parent)
{
}

YUserInfo::~YUserInfo() = default;

// Each generated setter stores the value, emits its own signal and then sigDataChanged, without
// comparing against the old value.
#define Y_NOTIFYING_SETTER(setter, member, signal)                                             \
    void YUserInfo::setter(int value)                                                          \
    {                                                                                          \
        member = value;                                                                        \
        emit signal();                                                                         \
        emit sigDataChanged(m_userId);                                                         \
    }

Y_NOTIFYING_SETTER(setLevel, m_level, levelChanged)
Y_NOTIFYING_SETTER(setLiveLevel, m_liveLevel, liveLevelChanged)
Y_NOTIFYING_SETTER(setHotLevel, m_hotLevel, hotLevelChanged)
Y_NOTIFYING_SETTER(setFunLevel, m_funLevel, funLevelChanged)
Y_NOTIFYING_SETTER(setVipLevel, m_vipLevel, vipLevelChanged)
Y_NOTIFYING_SETTER(setPetLevel, m_petLevel, petLevelChanged)
Y_NOTIFYING_SETTER(setPetVipLv, m_petVipLv, petVipLvChanged)

#undef Y_NOTIFYING_SETTER

QPromise<void> YUserInfo::fetchDetail(const QString &userId)
{
    // Set before the request, so the sigDataChanged emitted by the setters below carries this id.
    m_userId = userId;
    YProtoMsg request;
    request.create(QStringLiteral("MyCmd.proto"), QStringLiteral("MyCmd.getUserDetail"));
    request.setBool(QStringLiteral("detail"), false);
    request.setString(QStringLiteral("userId"), userId);

    QPointer<YUserInfo> self(this);
    return YantoServerComm::instance()
        ->send(QStringLiteral("MyCmd.getUserDetail"), &request)
        .then([self](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            if (!self)
                throw goneError();

            QString nick;
            msg->getString(QStringLiteral("nickName"), &nick);
            // Fields without setters are written directly and first, so every signal emitted below
            // already sees them.
            msg->getInt32(QStringLiteral("logoTime"), &self->m_logoTime);
            msg->getInt32(QStringLiteral("sex"), &self->m_sex);
            if (nick.contains(QLatin1Char('%')))
                nick = decodeNickName(nick);
            // The initial is taken from the decoded name, so an escaped non-ASCII name is grouped
            // by its real first character.
            self->m_firstLetter = firstLetterOf(nick);

            int level = 0, funLevel = 0, liveLevel = 0, petLevel = 0, petVipLv = 0,
                vipLevel = 0, hotLevel = 0;
            msg->getInt32(QStringLiteral("level"), &level);
            msg->getInt32(QStringLiteral("funlevel"), &funLevel);
            msg->getInt32(QStringLiteral("livelevel"), &liveLevel);
            msg->getInt32(QStringLiteral("petLevel"), &petLevel);
            msg->getInt32(QStringLiteral("petVipLv"), &petVipLv);
            msg->getInt32(QStringLiteral("vipLv"), &vipLevel);
            msg->getInt32(QStringLiteral("hotlevel"), &hotLevel);
            msg->getInt32(QStringLiteral("friends"), &self->m_friends);
            msg->getInt32(QStringLiteral("stampId"), &self->m_stampId);
            msg->getString(QStringLiteral("stampUserId"), &self->m_stampUserId);
            QString stampNick;
            msg->getString(QStringLiteral("stampNickName"), &stampNick);
            if (stampNick.contains(QLatin1Char('%')))
                stampNick = decodeNickName(stampNick);
            self->m_stampNickName = stampNick;
            msg->getInt64(QStringLiteral("stampOverTime"), &self->m_stampOverTime);

            // Each of these eight calls emits sigDataChanged, so listeners run eight times per
            // fetch, and the earlier calls still see the previous levels.
            self->setNikeName(nick);
            self->setLevel(level);
            self->setFunLevel(funLevel);
            self->setLiveLevel(liveLevel);
            self->setPetLevel(petLevel);
            self->setPetVipLv(petVipLv);
            self->setVipLevel(vipLevel);
            self->setHotLevel(hotLevel);
        });
}

QPromise<void> YUserInfo::fetchUnionDetail(const QString &userId, const QString &unionId)
{
    // Set before the request; the answer's userId field is read into the same member again below.
    m_userId = userId;
    YProtoMsg request;
    request.create(QStringLiteral("MyCmd.proto"), QStringLiteral("MyCmd.getUnionUserOptList"));
    request.addString(QStringLiteral("userIds"), userId);
    request.setInt64(QStringLiteral("type"), UnionDetailMask);
    request.setString(QStringLiteral("unionId"), unionId);

    QPointer<YUserInfo> self(this);
    return YantoServerComm::instance()
        ->send(QStringLiteral("MyCmd.getUnionUserOptList"), &request)
        .then([self](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            YProtoMsg entry;
            readSingleEntry(msg, &entry, QStringLiteral("getUnionDetail more than one result"));
            if (!self)
                throw goneError();

            // Every field here is written straight into members without setters, so this fetch
            // emits no change signal.
            entry.getString(QStringLiteral("userId"), &self->m_userId);
            entry.getString(QStringLiteral("nickName"), &self->m_nikeName);
            entry.getInt32(QStringLiteral("logoTime"), &self->m_logoTime);
            entry.getInt32(QStringLiteral("sex"), &self->m_sex);
            if (self->m_logoTime == -1)
                qDebug() << "logo time equal to -1";
            // Optional levels are read only when they are present; absent ones keep whatever value
            // this object held before.
            if (entry.hasField(QStringLiteral("vipLv")))
                entry.getInt32(QStringLiteral("vipLv"), &self->m_vipLevel);
            if (entry.hasField(QStringLiteral("funlevel")))
                entry.getInt32(QStringLiteral("funlevel"), &self->m_funLevel);
            if (entry.hasField(QStringLiteral("livelevel")))
                entry.getInt32(QStringLiteral("livelevel"), &self->m_liveLevel);
            if (entry.hasField(QStringLiteral("stampId")))
                entry.getInt32(QStringLiteral("stampId"), &self->m_stampId);
            if (entry.hasField(QStringLiteral("unionJobId")))
                entry.getInt32(QStringLiteral("unionJobId"), &self->m_unionJobId);
            else
                self->m_unionJobId = 30;

            if (self->m_nikeName.contains(QLatin1Char('%')))
                self->m_nikeName = decodeNickName(self->m_nikeName);
            qDebug().noquote() << self->m_nikeName << "jobid:" << self->m_unionJobId;
            self->m_firstLetter = firstLetterOf(self->m_nikeName);
            // The avatar path goes back to the configured default here; this call fetches no logo.
            self->m_logoPath = config("defautLogo");
        });
}
