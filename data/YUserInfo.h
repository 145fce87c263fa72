#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "QPromise.h"

// What every shown person has: id, nickname and an avatar fetched on demand and
// cached under the signed-in user's folder.
class YUserBaseInfo : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YUserBaseInfo)
    Q_PROPERTY(QString nikeName READ nikeName WRITE setNikeName NOTIFY nikeNameChanged)
    Q_PROPERTY(QString logoPath READ logoPath WRITE setLogoPath NOTIFY logoPathChanged)

public:
    explicit YUserBaseInfo(QObject *parent = nullptr);
    ~YUserBaseInfo() override;

    int sex() const { return m_sex; }
    void setSex(int sex) { m_sex = sex; }
    QString userId() const { return m_userId; }
    // Plain assignment: the id is the key, not shown data.
    void setUserId(const QString &userId) { m_userId = userId; }
    QString nikeName() const { return m_nikeName; }
    void setNikeName(const QString &name);
    int logoTime() const { return m_logoTime; }
    void setLogoTime(int logoTime) { m_logoTime = logoTime; }
    bool logoLoaded() const { return m_logoLoaded; }
    QString logoPath() const { return m_logoPath; }
    void setLogoPath(const QString &path);
    QString firstLetter() const { return m_firstLetter; }
    void setFirstLetter(const QString &letter) { m_firstLetter = letter; }

    // Resolves with the avatar's local file, downloading it the first time. When the
    // host sends something that is no acceptable picture, resolves with the default
    // avatar ("defautLogo") and the next call tries again.
    QtPromise::QPromise<QString> getLogo();
    // logoTime 0: default avatar; > 0: uploaded avatar of that version; -1: avatar at the
    // address the server keeps ("thirdIconurl"); other values reject with "LogoTime有误".
    QtPromise::QPromise<void> updateLogo(const QString &userId, int logoTime);
    // Downloads and stores the avatar as "<userPath><own id>/logo/users/<userId>.jpg";
    // always settles, rejecting with "获取logo失败" on any failure.
    QtPromise::QPromise<void> downloadLogo(const QString &address);

    // Where the avatar of this user is stored; empty when an id is not a plain
    // number or tag and must not become a path.
    QString logoFilePath() const;

signals:
    void sigDataChanged(QString userId);
    void nikeNameChanged();
    void logoPathChanged();

public slots:
    void sltGetLogo(int nHttpStatus, QByteArray bArrResponse);

protected:
    // Checks, decodes and stores the picture off the window's thread; resolves once it
    // was stored and logoPath set, rejects with "获取logo失败" otherwise (also for a
    // picture that is refused). Settles even when this object goes meanwhile.
    QtPromise::QPromise<void> storeLogo(const QByteArray &bytes);

    int m_sex = 0;
    QString m_userId;
    QString m_nikeName;
    int m_logoTime = 0;
    bool m_logoLoaded = false;
    bool m_logoRefused = false; // the last avatar that arrived was refused
    QString m_logoPath;
    QString m_firstLetter = QStringLiteral("#");
};

// A user with levels and the stamp currently on them.
class YUserInfo : public YUserBaseInfo
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YUserInfo)
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(int liveLevel READ liveLevel WRITE setLiveLevel NOTIFY liveLevelChanged)
    Q_PROPERTY(int hotLevel READ hotLevel WRITE setHotLevel NOTIFY hotLevelChanged)
    Q_PROPERTY(int funLevel READ funLevel WRITE setFunLevel NOTIFY funLevelChanged)
    Q_PROPERTY(int vipLevel READ vipLevel WRITE setVipLevel NOTIFY vipLevelChanged)
    Q_PROPERTY(int petLevel READ petLevel WRITE setPetLevel NOTIFY petLevelChanged)
    Q_PROPERTY(int petVipLv READ petVipLv WRITE setPetVipLv NOTIFY petVipLvChanged)

public:
    explicit YUserInfo(QObject *parent = nullptr);
    ~YUserInfo() override;

    int level() const { return m_level; }
    void setLevel(int value);
    int liveLevel() const { return m_liveLevel; }
    void setLiveLevel(int value);
    int hotLevel() const { return m_hotLevel; }
    void setHotLevel(int value);
    int funLevel() const { return m_funLevel; }
    void setFunLevel(int value);
    int vipLevel() const { return m_vipLevel; }
    void setVipLevel(int value);
    int petLevel() const { return m_petLevel; }
    void setPetLevel(int value);
    int petVipLv() const { return m_petVipLv; }
    void setPetVipLv(int value);

    int stampId() const { return m_stampId; }
    void setStampId(int value) { m_stampId = value; }
    int unionJobId() const { return m_unionJobId; }
    void setUnionJobId(int value) { m_unionJobId = value; }
    int friends() const { return m_friends; }
    void setFriends(int value) { m_friends = value; }
    QString stampUserId() const { return m_stampUserId; }
    void setStampUserId(const QString &value) { m_stampUserId = value; }
    QString stampNickName() const { return m_stampNickName; }
    void setStampNickName(const QString &value) { m_stampNickName = value; }
    qint64 stampOverTime() const { return m_stampOverTime; }
    void setStampOverTime(qint64 value) { m_stampOverTime = value; }

    // "MyCmd.getUserDetail": nickname, levels, stamp; notifies through the setters.
    QtPromise::QPromise<void> fetchDetail(const QString &userId);
    // "MyCmd.getUnionUserOptList" for one guild member; plain assignments, no signals.
    QtPromise::QPromise<void> fetchUnionDetail(const QString &userId, const QString &unionId);

    // "MyCmd.getUnionUserOptList" asks for these items of the member.
    static constexpr qint64 UnionDetailMask = 0x00004200000A0087LL;
    // "MyCmd.getUserOptList" asks for the outside avatar address.
    static constexpr qint64 ThirdIconMask = 0x0001000000000001LL;

signals:
    void levelChanged();
    void liveLevelChanged();
    void hotLevelChanged();
    void funLevelChanged();
    void vipLevelChanged();
    void petLevelChanged();
    void petVipLvChanged();

private:
    int m_level = 0;
    int m_liveLevel = 0;
    int m_hotLevel = 0;
    int m_funLevel = 0;
    int m_vipLevel = 0;
    int m_petLevel = 0;
    int m_petVipLv = 0;
    int m_stampId = 0;
    int m_unionJobId = 0;
    int m_friends = 0;
    QString m_stampUserId;
    QString m_stampNickName;
    qint64 m_stampOverTime = 0;
};

// Nicknames arrive percent-encoded in some answers. Decodes valid %XX escapes of the
// UTF-8 bytes and reads the result as UTF-8; a lone '%' stays as it is.
QString decodeNickName(const QString &text);
