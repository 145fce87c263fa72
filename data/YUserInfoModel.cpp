#include "YUserInfoModel.h"

#include "YUserInfo.h"

#include <QPointer>

namespace {

// Users leave one by one in a busy room; a deferred delete each would post an event
// (and wake the event loop) per leave. They go into one bin per turn of the loop
// instead, deleted as a whole later, so a user removed inside one of its own signals
// still outlives that signal.
void retire(YUserInfo *user)
{
    thread_local QPointer<QObject> bin;
    if (!bin) {
        bin = new QObject;
        bin->deleteLater();
    }
    user->setParent(bin);
}

} // namespace

YUserInfoModel::YUserInfoModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

YUserInfoModel::~YUserInfoModel() = default;

bool YUserInfoModel::addUser(YUserInfo *user)
{
    if (!user)
        return false;
    if (m_slotByUser.contains(user))
        return false; // listed already, as itself
    if (user->userId().isEmpty() || m_usersById.contains(user->userId())) {
        retire(user);
        return false;
    }
    beginInsertRows(QModelIndex(), m_count, m_count);
    const int slot = m_slots.size();
    m_slots.append(QSharedPointer<YUserInfo>(user, &retire));
    appendSlot();
    ++m_count;
    m_usersById.insert(user->userId(), user);
    m_slotById.insert(user->userId(), slot);
    m_slotByUser.insert(user, slot);
    endInsertRows();
    connect(user, &YUserBaseInfo::sigDataChanged, this, &YUserInfoModel::sltUserDataChanged);
    return true;
}

void YUserInfoModel::removeUser(const QString &userId)
{
    m_usersById.remove(userId);
    const auto found = m_slotById.find(userId);
    if (found == m_slotById.end())
        return;
    const int slot = found.value();
    m_slotById.erase(found);
    const int row = rowOfSlot(slot);
    beginRemoveRows(QModelIndex(), row, row);
    m_slotByUser.remove(m_slots.at(slot).data());
    m_slots[slot].reset();
    countSlot(slot, -1);
    --m_count;
    endRemoveRows();
    sweepEmptySlots();
}

void YUserInfoModel::clear()
{
    // Views must hear about it, or they keep showing rows that are gone.
    beginResetModel();
    m_usersById.clear();
    m_slots.clear();
    m_tree.clear();
    m_slotById.clear();
    m_slotByUser.clear();
    m_count = 0;
    endResetModel();
}

// ---- the counting tree: m_tree[i] holds the users of the slots (i - lowbit(i), i]

namespace {

int lowBit(int i)
{
    return i & -i;
}

} // namespace

int YUserInfoModel::rowOfSlot(int slot) const
{
    int row = 0;
    for (int i = slot; i > 0; i -= lowBit(i))
        row += m_tree.at(i);
    return row;
}

int YUserInfoModel::slotOfRow(int row) const
{
    // Walks down the tree for the slot that holds the (row + 1)-th user.
    const int size = m_tree.size() - 1;
    int step = 1;
    while (step * 2 <= size)
        step *= 2;
    int position = 0;
    int left = row + 1;
    for (; step > 0; step /= 2) {
        if (position + step <= size && m_tree.at(position + step) < left) {
            position += step;
            left -= m_tree.at(position);
        }
    }
    return position;
}

void YUserInfoModel::countSlot(int slot, int delta)
{
    for (int i = slot + 1; i < m_tree.size(); i += lowBit(i))
        m_tree[i] += delta;
}

void YUserInfoModel::appendSlot()
{
    // The new node covers itself and the slots below it that its range reaches.
    if (m_tree.isEmpty())
        m_tree.append(0);
    const int i = m_tree.size();
    m_tree.append(1 + rowOfSlot(i - 1) - rowOfSlot(i - lowBit(i)));
}

void YUserInfoModel::sweepEmptySlots()
{
    const int empty = m_slots.size() - m_count;
    if (empty <= 32 || empty <= m_count)
        return;
    // Rows stay as they are: only the slots behind them close up.
    QVector<QSharedPointer<YUserInfo>> kept;
    kept.reserve(m_count);
    QHash<const QObject *, int> moved;
    moved.reserve(m_count);
    for (int slot = 0; slot < m_slots.size(); ++slot) {
        if (!m_slots.at(slot))
            continue;
        moved.insert(m_slots.at(slot).data(), kept.size());
        kept.append(m_slots.at(slot));
    }
    for (auto it = m_slotById.begin(); it != m_slotById.end(); ++it)
        it.value() = moved.value(m_slots.at(it.value()).data());
    m_slots = kept;
    m_slotByUser = moved;
    m_tree = QVector<int>(m_slots.size() + 1, 0);
    for (int i = 1; i < m_tree.size(); ++i) {
        m_tree[i] += 1;
        if (i + lowBit(i) < m_tree.size())
            m_tree[i + lowBit(i)] += m_tree.at(i);
    }
}

int YUserInfoModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant YUserInfoModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_count)
        return QVariant();
    const YUserInfo *user = m_slots.at(slotOfRow(index.row())).data();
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
    // Found by the sending object: the id it carries may have changed meanwhile.
    const auto slot = m_slotByUser.constFind(sender());
    if (slot == m_slotByUser.constEnd())
        return;
    const QModelIndex changed = index(rowOfSlot(slot.value()));
    emit dataChanged(changed, changed);
}
