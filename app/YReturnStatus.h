#pragma once

#include "YResultCode.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class QByteArray;

template <typename T>
class YSingleton;

// Result-code texts in three columns: 0 simplified, 1 traditional, 2 third language.
class YReturnStatus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YReturnStatus)
    friend class YSingleton<YReturnStatus>;

public:
    static constexpr int NetworkErrorCode = YResultCode::NetworkError;

    static QSharedPointer<YReturnStatus> instance();
    // Drops the process-wide pointer; holders of copies keep theirs alive.
    static void destroyInstance();

    YReturnStatus() = default;
    ~YReturnStatus() override = default;

    // Reads a {"values": [["code", name, zh, tw, en], ...]} file. Adds and
    // replaces codes; never empties what an earlier load stored.
    bool load(const QString &path);
    bool loadData(const QByteArray &json);
    // Reads the downloaded "ResultStatus" static table (columns found by name).
    bool loadTable(const QString &path);

    // Stores (or replaces) one code's name and texts; the table loaders share it.
    void setEntry(int code, const QString &name, const QString &zh, const QString &tw,
                  const QString &en);

    QString text(int code, int languageIndex) const;
    QString name(int code) const { return m_names.value(code); }

private:
    QHash<int, QString> m_names;
    QHash<int, QString> m_zhTexts;
    QHash<int, QString> m_twTexts;
    QHash<int, QString> m_enTexts;
};

// The code's text in the configured language.
QString statusText(int code);
// The same text, for the places that report the code: logs "state == <code> <text>" at
// warning level first.
QString logStatus(int code);
