/*
 * Keeps the versions of the server's static data tables, downloads the required ones that are not
 * cached yet, and loads them into the gift, stamp, cute-number and status managers. A table's
 * position in tableNames is its index into the version list given by setVersions; the version goes
 * into the download URL, and md5Upper of that URL names the cache file, so a new version gives a
 * new file. update starts the downloads and returns a promise settled once sltRecvDataTable has
 * handled the last answer; loadAll then reads the cached files, and reset drops versions and
 * pending downloads.
 */
#include "YDataTableMgr.h"
#include "YSingleton.h"

#include "YCuteNumberMgr.h"
#include "YFileUtil.h"
#include "YGiftListMgr.h"
#include "YGlobalConfig.h"
#include "YHttpComm.h"
#include "YReturnStatus.h"
#include "YUserFolders.h"
#include "YUserStampMgr.h"
#include "YantoPromiseError.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <memory>

using QtPromise::QPromise;
using QtPromise::QPromiseReject;
using QtPromise::QPromiseResolve;

namespace {

QString configValue(const char *key)
{
    return YGlobalConfig::instance()->value(QLatin1String(key));
}

} // namespace

YDataTableMgr *YDataTableMgr::instance()
{
    return YSingleton<YDataTableMgr>::instance();
}

void YDataTableMgr::destroyInstance()
{
    YSingleton<YDataTableMgr>::destroy();
}

const QStringList &YDataTableMgr::tableNames()
{
    // Entries starting with "// " are retired tables that only keep their positions.
    static const QStringList names{
        "CS_GameList", "CS_RoomNoticeList", "CS_SpecialList", "CS_AdvertList", "CS_GiftList",
        "CS_CarList", "CS_GameGiftList", "CS_StartAdvertList", "CS_GameAdvertList",
        "CS_GameKeyWord", "CS_GameSearchKeyWord", "CS_GameActivityList", "CS_NewGameList",
        "CS_ModelList", "CS_GameType", "CS_GameOptInfoList", "CS_GameInformAtion",
        "CS_InformAtionType", "CS_OpenGame", "CS_PlayedGame", "CS_AblackGameList",
        "CS_CuteNumber", "CS_CuteNumberManager", "CS_RandomAnchorTitle", "CS_AnchorLableList",
        "CS_GiftLabel", "CS_LiveBanner", "CS_AnchorAddLabel", "CS_AnchorTop", "CS_FirstAnchor",
        "CS_RandomColumn", "CS_MusicList", "CS_platformApplication", "CS_ShareImage",
        "SystemConfig", "CS_GameTag", "CS_PackageTag", "ResultStatus", "// Language", "Message",
        "// UnionModule", "// UnionJob", "// Level", "// UnionLevel", "// UnionActive",
        "// Recharge", "// RandomName", "Task", "// ReSign", "PublicConfig",
        "// UnionMemberLevel", "// BGM", "// FunLevel", "// LiveLevel", "// HotLevel",
        "// Position", "// Slogan", "Item", "PetLevel", "PetSkill1", "PetSkill2", "PetSkill3",
        "SeedConfig", "EquipBest", "Servant", "StaminaConsume", "ServantAttr", "PetVipLevel",
        "PetTask", "RechargePet", "DrawCost", "PetStore", "PetRank", "Keywords",
        "PetDiamonDetailIDDef", "PetMagic", "PetMagicUpgrade", "PetUnionParam", "PetUnionSalary",
        "PetMagicIcon", "PetSharEffe", "RandomRobotName", "PetName", "SpeachICon",
        "PlatVIPPrice", "PlatVIPRole", "SeedAdd", "MoneyICon", "CS_GuildBanner",
        "CS_GuildInformAtionType", "CS_GuildInformAtion", "NeighorAIBattleAttar",
        "NeighborAIProduce", "BOSSBattle", "BossBattlePlayerSkill", "AttackBossDropItem",
        "BattleBoxAttar", "BattleLuckBag", "BossBattleRankReward", "LiveLetterCommon", "Mail",
        "StampName", "DefaultTrickMenu", "LuckyDrawView", "HeadFrame"};
    return names;
}

int YDataTableMgr::tableIndex(const QString &name)
{
    // -1 for a name that is not listed, which version and downloadUrl both treat as missing.
    return tableNames().indexOf(name);
}

const QStringList &YDataTableMgr::requiredTables()
{
    static const QStringList names{"CS_GiftList", "ResultStatus", "StampName", "CS_CuteNumber",
                                   "CS_CuteNumberManager"};
    return names;
}

void YDataTableMgr::setVersions(const QVector<int> &versions)
{
    m_versions = versions;
}

// -1 when the name is unknown or the version list is too short for its index.
int YDataTableMgr::version(const QString &name) const
{
    const int index = tableIndex(name);
    if (index < 0 || index >= m_versions.size())
        return -1;
    return m_versions.at(index);
}

QString YDataTableMgr::downloadUrl(const QString &name) const
{
    const int index = tableIndex(name);
    if (index < 0) {
        qWarning().noquote() << QStringLiteral("不存在的表名") << name;
        return QString();
    }
    // A list shorter than the index has no version for the table: treat it as missing
    // rather than read past the end.
    if (index >= m_versions.size())
        return QString();
    // e.g. with a version of 12 at index 4, CS_GiftList is fetched from
    // <yantoRes>/app/data/CS_GiftList?12.
    return configValue("yantoRes") + QStringLiteral("/app/data/") + name + QLatin1Char('?')
        + QString::number(m_versions.at(index));
}

QString YDataTableMgr::cacheFileName(const QString &name) const
{
    const QString url = downloadUrl(name);
    // The version is part of the hashed URL, so each version of a table is cached under its own
    // file name and old files are never reused.
    return url.isEmpty() ? QString() : md5Upper(url);
}

QString YDataTableMgr::cachePath(const QString &name) const
{
    const QString fileName = cacheFileName(name);
    // The setting is expected to end with a separator; nothing is inserted.
    return fileName.isEmpty() ? QString() : configValue("dataTableDir") + fileName;
}

// Only the tables of requiredTables are fetched, and one already on disk under its current name is
// skipped; a table without a version is only logged and counts neither as pending nor as failed.
QPromise<void> YDataTableMgr::update()
{
    const QString dir = configValue("dataTableDir");
    QDir().mkpath(YUserFolders::place(YUserFolders::Kind::Cache, QStringLiteral("res")));
    if (!dir.isEmpty())
        QDir().mkpath(dir);

    bool startFailed = false;
    for (const QString &name : requiredTables()) {
        const QString url = downloadUrl(name);
        if (url.isEmpty()) {
            qWarning().noquote() << QStringLiteral("静态表版本缺失:") << name;
            continue;
        }
        const QString fileName = md5Upper(url);
        if (QFile::exists(dir + fileName))
            continue;
        // The returned id is the key of both pending maps and comes back as uuid in the answer.
        const qulonglong id = YHttpComm::instance()->get(
            QUrl(url), this, [this](int nHttpStatus, QByteArray bArrResponse, qulonglong uuid) {
                sltRecvDataTable(nHttpStatus, bArrResponse, uuid);
            });
        if (id == 0) {
            // No answer will ever come for it; waiting would hang the sign-in.
            qWarning().noquote() << QStringLiteral("静态表下载失败:") << name;
            m_allOk = false;
            startFailed = true;
            continue;
        }
        m_pendingFiles.insert(id, fileName);
        m_pendingTables.insert(id, name);
    }

    // Nothing is pending when every file was cached or every start failed, so the result is
    // settled at once instead of waiting for a signal that will never come.
    if (m_pendingFiles.isEmpty()) {
        if (startFailed)
            return QPromise<void>::reject(YantoPromiseError{QStringLiteral("更新静态表出错"), 0});
        return QPromise<void>::resolve();
    }

    return QPromise<void>([this](const QPromiseResolve<void> &resolve,
                                 const QPromiseReject<void> &reject) {
        // The connection lives in a shared_ptr so the handler can disconnect itself after the
        // first sigUpdateFinished and settle the promise once.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(this, &YDataTableMgr::sigUpdateFinished, this,
                              [connection, resolve, reject](bool ok) {
                                  QObject::disconnect(*connection);
                                  // If a start failed alongside pending downloads, m_allOk is
                                  // already false, so the final signal carries false and the
                                  // promise is rejected.
                                  if (ok)
                                      resolve();
                                  else
                                      reject(YantoPromiseError{QStringLiteral("更新静态表出错"), 0});
                              });
    });
}

// Handles one download answer and signals the end of update once the last pending download has
// answered.
void YDataTableMgr::sltRecvDataTable(int nHttpStatus, QByteArray bArrResponse, qulonglong uuid)
{
    // Answers to downloads that a reset has forgotten have nowhere to go.
    if (!m_pendingFiles.contains(uuid))
        return;

    const QString fileName = m_pendingFiles.value(uuid);
    const QString dir = configValue("dataTableDir");
    if (!dir.isEmpty())
        QDir().mkpath(dir);

    if (nHttpStatus == 200) {
        // A failed save is only logged and leaves m_allOk as it was.
        if (!writeFileAtomically(dir + fileName, bArrResponse))
            qWarning().noquote() << QStringLiteral("保存静态表失败") + fileName;
    } else {
        qWarning().noquote() << QStringLiteral("静态表下载失败:") + m_pendingTables.value(uuid);
        m_allOk = false;
    }

    // Both maps drop the id before the emptiness check, so the finish signal goes out exactly
    // once, after the last answer.
    m_pendingFiles.remove(uuid);
    m_pendingTables.remove(uuid);
    if (m_pendingFiles.isEmpty())
        emit sigUpdateFinished(m_allOk);
}

// Each loader gets the cache path of its table, which is empty when the table has no version.
void YDataTableMgr::loadAll()
{
    const auto report = [](bool ok, const QString &success, const QString &failure) {
        qDebug().noquote() << (ok ? success : failure);
    };

    const bool gifts = YGiftListMgr::instance()->load(cachePath(QStringLiteral("CS_GiftList")));
    report(gifts, QStringLiteral("礼物数据表加载成功"), QStringLiteral("礼物数据表加载失败"));
    // Runs after load so it works from the gift list just read.
    YGiftListMgr::instance()->downloadImages();

    report(YUserStampMgr::instance()->load(cachePath(QStringLiteral("StampName"))),
           QStringLiteral("盖章数据表加载成功"), QStringLiteral("盖章数据表加载失败"));

    report(YCuteNumberMgr::instance()->loadNumbers(cachePath(QStringLiteral("CS_CuteNumberManager"))),
           QStringLiteral("靓号表加载成功"), QStringLiteral("靓号表加载失败"));

    report(YCuteNumberMgr::instance()->loadIcons(cachePath(QStringLiteral("CS_CuteNumber"))),
           QStringLiteral("靓号Icon表加载成功"), QStringLiteral("靓号Icon表加载失败"));
    // Must follow loadIcons, since it walks the icons that call put in place.
    YCuteNumberMgr::instance()->downloadIcons();

    report(YReturnStatus::instance()->loadTable(cachePath(QStringLiteral("ResultStatus"))),
           QStringLiteral("状态码数据表加载成功"), QStringLiteral("状态码数据表加载失败"));
}

// With the pending maps cleared, sltRecvDataTable ignores answers to downloads started before the
// reset; m_allOk is set back to true only here.
void YDataTableMgr::reset()
{
    m_versions.clear();
    m_pendingFiles.clear();
    m_pendingTables.clear();
    m_allOk = true;
}
