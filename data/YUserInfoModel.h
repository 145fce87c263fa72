#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class YUserInfo;

// The members of a room, in the order they were added. Owns the users it holds.
//
// A big room's members come and go all the time, so finding a row must not walk the
// list. Every user gets the next slot; a leaver's slot is emptied, not closed up, and a
// counting tree over the slots turns a slot into its row and back in O(log n). The
// empty slots are swept out once they outnumber the users, which keeps that O(1) per
// leave on average and never changes the order.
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

    // Takes ownership. A user without an id, or with the id of one already listed, is
    // not added (and is freed): one row per user. A user is found again by the id it
    // had when it was added. True when the row was added.
    bool addUser(YUserInfo *user);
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
    // Users alive in the slots before `slot` (the row `slot` has when it is in use).
    int rowOfSlot(int slot) const;
    int slotOfRow(int row) const;
    void countSlot(int slot, int delta);
    void appendSlot();
    void sweepEmptySlots();

    QHash<QString, YUserInfo *> m_usersById;
    QVector<QSharedPointer<YUserInfo>> m_slots; // null: the user has left
    QVector<int> m_tree;                        // counting tree over m_slots, 1-based
    QHash<QString, int> m_slotById;             // first slot added under an id
    QHash<const QObject *, int> m_slotByUser;
    int m_count = 0;
};
