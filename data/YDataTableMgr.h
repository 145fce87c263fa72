#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "QPromise.h"

template <typename T>
class YSingleton;

// Versioned reference tables on the resource host. Keeps the server's versions from
// the logon, downloads the tables the client needs when the cached copy is not of the
// current version, and hands each file to the manager that owns its rows.
class YDataTableMgr final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YDataTableMgr)
    friend class YSingleton<YDataTableMgr>;

public:
    static YDataTableMgr *instance();
    static void destroyInstance();

    // The fixed list of 105 table names; a name's position is its index in the
    // server's version list.
    static const QStringList &tableNames();
    static int tableIndex(const QString &name);
    // The tables the client downloads, in download order.
    static const QStringList &requiredTables();

    void setVersions(const QVector<int> &versions);
    QVector<int> versions() const { return m_versions; }

    // Downloads the required tables that are not cached; resolves when every answer is
    // in, rejects with "更新静态表出错" when one of them failed.
    QtPromise::QPromise<void> update();
    // Loads the cached files into the gift, stamp, cute-number and status tables.
    void loadAll();
    // After a failed sign-in: forget versions and downloads under way.
    void reset();

    // -1 when the name is unknown or the server sent no version for it.
    int version(const QString &name) const;
    // Empty when there is no version for the name: the table counts as missing.
    QString downloadUrl(const QString &name) const;
    QString cacheFileName(const QString &name) const;
    QString cachePath(const QString &name) const;

    bool allOk() const { return m_allOk; }
    int pendingCount() const { return m_pendingFiles.size(); }

signals:
    void sigUpdateFinished(bool ok);

public slots:
    void sltRecvDataTable(int nHttpStatus, QByteArray bArrResponse, qulonglong uuid);

private:
    YDataTableMgr() = default;
    ~YDataTableMgr() override = default;

    QHash<qulonglong, QString> m_pendingFiles;
    QHash<qulonglong, QString> m_pendingTables;
    QVector<int> m_versions;
    bool m_allOk = true;
};
