#pragma once

#include "YSimStorePart.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <optional>

// The economy: balances, bags, contributions to rooms, stamps on users, and the
// goods tables (gifts, stamps, cute numbers) the clients download.
class YSimEconomyStore final : public YSimStorePart
{
public:
    using YSimStorePart::YSimStorePart;

    // Every change is one transaction and never takes a balance below 0;
    // Short (and nothing changed) when the balance or the bag is short.
    enum class Currency { Diamonds, Ingots };
    enum class Paid { Done, Short, Failed };
    Paid pay(const QString &userId, Currency currency, qint64 amount, const QString &roomId);
    Paid takeFromBag(const QString &userId, const QString &goodsId, int count, const QString &roomId,
                     qint64 worth);
    bool setBalance(const QString &userId, Currency currency, double amount);
    QVector<QPair<QString, int>> bag(const QString &userId);
    bool setBagCount(const QString &userId, const QString &goodsId, int count);
    qint64 contribution(const QString &roomId, const QString &userId);
    struct Gift { QString giftId; QString name; int giftType = 0; int prankType = 0; int price = 0; bool valid = false; QString endTime; };
    std::optional<Gift> gift(const QString &giftId);
    std::optional<QPair<int, int>> stampPrices(int stampId); // 30 and 60 minutes
    bool putStamp(const QString &userId, int stampId, const QString &byUserId, qint64 untilSecs);

    QVector<int> tableVersions();
    bool setTableVersion(int index, int version);
    // Rows of the downloadable tables, in the container's column order.
    struct Rows { QStringList keys; QVector<QVariantList> values; };
    Rows giftRows();
    Rows stampRows();
    Rows cuteNumberRows();
    QVector<QPair<int, int>> cuteIcons(); // id, type
    bool giftExists(const QString &giftId);
    bool cuteIconExists(int id);
};
