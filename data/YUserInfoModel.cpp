#include "YUserInfoModel.h"

#include "YUserInfo.h"

YUserInfoModel::YUserInfoModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

YUserInfoModel::~YUserInfoModel() = default;

void YUserInfoModel::addUser(YUserInfo *user)
{
    if (!user)
        return;
    beginInsertRows(QModelIndex(), m_users.size(), m_users.size());
    // deleteLater: a user may be removed from inside one of its own signals.
    m_users.append(QSharedPointer<YUserInfo>(user, &QObject::deleteLater));
    m_usersById.insert(user->userId(), user);
    endInsertRows();
    connect(user, &YUserBaseInfo::sigDataChanged, this, &YUserInfoModel::sltUserDataChanged);
}

void YUserInfoModel::removeUser(const QString &userId)
{
    m_usersById.remove(userId);
    for (int row = 0; row < m_users.size(); ++row) {
        if (m_users.at(row)->userId() == userId) {
            beginRemoveRows(QModelIndex(), row, row);
            m_users.removeAt(row);
            endRemoveRows();
            return;
        }
    }
}

void YUserInfoModel::clear()
{
    // Views must hear about it, or they keep showing rows that are gone.
    beginResetModel();
    m_usersById.clear();
    m_users.clear();
    endResetModel();
}

int YUserInfoModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_users.size();
}

QVariant YUserInfoModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_users.size())
        return QVariant();
    const YUserInfo *user = m_users.at(index.row()).data();
    switch (role) {
    case Qt::DisplayRole:
    case UserNameRole:
        return user->nikeName();
    case UserIdRole:
        return user->userId();
    case FirstLetterRole:
        return user->firstLetter();
    default:
        // The avatar roles are declared for views but read from the user objects.
        return QVariant();
    }
}

QHash<int, QByteArray> YUserInfoModel::roleNames() const
{
    return {{UserIdRole, "userId"},
            {UserNameRole, "userName"},
            {LogoTimeRole, "logoTime"},
            {LogoPathRole, "logoPath"},
            {FirstLetterRole, "firstLetter"}};
}

void YUserInfoModel::sltUserDataChanged(QString userId)
{
    Q_UNUSED(userId)
    // Find the row by the sending object: the id it carries may have changed meanwhile.
    const QObject *source = sender();
    for (int row = 0; row < m_users.size(); ++row) {
        if (m_users.at(row).data() == source) {
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed);
            return;
        }
    }
}
