#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>

class YUserInfo;

// The members of a room, in the order they were added. Owns the users it holds.
class YUserInfoModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YUserInfoModel)

public:
    enum Roles {
        UserIdRole = Qt::UserRole + 1,
        UserNameRole,
        LogoTimeRole,
        LogoPathRole,
        FirstLetterRole,
    };

    explicit YUserInfoModel(QObject *parent = nullptr);
    ~YUserInfoModel() override;

    // Takes ownership; the caller checks hasUser first to avoid a second row.
    void addUser(YUserInfo *user);
    void removeUser(const QString &userId);
    void clear();
    bool hasUser(const QString &userId) const { return m_usersById.contains(userId); }
    YUserInfo *user(const QString &userId) const { return m_usersById.value(userId); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void sltUserDataChanged(QString userId);

private:
    QHash<QString, YUserInfo *> m_usersById;
    QList<QSharedPointer<YUserInfo>> m_users;
};
