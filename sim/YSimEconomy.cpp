/*
 * Serves the bag, gift and stamp requests, plus two control calls that set balances and bag
 * counts. Both ways of sending a gift run the shared checkGift, then take payment from the store,
 * from the balance or from the bag. Only after the store reports Done do they call announce, which
 * broadcasts to the room, adds the income to the receiver's live period and counts the gift
 * towards the prank round. Stamps follow the same order of check, pay, then broadcast, and every
 * handler here is registered as SignedIn, so c.userId belongs to a live session.
 */
#include "YSimEconomy.h"

#include "YSimBroadcastHub.h"
#include "YSimControl.h"
#include "YSimCore.h"
#include "YSimDispatch.h"
#include "YSimHttp.h"
#include "YSimPranks.h"
#include "YSimRooms.h"
#include "YSimStatus.h"

#include <QDateTime>

#include "BagCmd.pb.h"
#include "BagResp.pb.h"
#include "LiveResult.pb.h"
#include "MyCmd.pb.h"
#include "MyResp.pb.h"
#include "UserResult.pb.h"

using namespace YSimText;

namespace {

// Gifts of this type are paid in ingots and every other type in diamonds.
constexpr int kGameGiftType = 3;

// The end time must parse in exactly this format, read as local time. An unparsable end time makes
// the gift unsellable, and an end equal to now still counts as on sale.
bool onSale(const YSimEconomyStore::Gift &gift, qint64 nowMs)
{
    const QDateTime end = QDateTime::fromString(gift.endTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return gift.valid && end.isValid() && end.toMSecsSinceEpoch() >= nowMs;
}

// Ok once paid; otherwise the state to answer, shortState when the payer has too little.
int paidState(YSimEconomyStore::Paid paid, int shortState)
{
    // Short maps to the caller's shortState, Failed to ServerError and Done to Ok.
    switch (paid) {
    case YSimEconomyStore::Paid::Short:
        return shortState;
    case YSimEconomyStore::Paid::Failed:
        return YSimState::ServerError;
    case YSimEconomyStore::Paid::Done:
        break;
    }
    return YSimState::Ok;
}

} // namespace

void YSimEconomy::registerOn(YSimDispatch &dispatch, YSimControl &control)
{
    using Access = YSimDispatch::Access;
    YSimCore &core = m_core;

    // The store's bag is a list of (goods id, count) pairs, each becoming one BagGoods; an empty
    // bag gives an empty list.
    dispatch.on<BagCmd::getGiftList>(Access::SignedIn, [&core](const BagCmd::getGiftList &, YSimCaller &c) {
        auto resp = ySimReply<BagResp::getGiftListResp>();
        const auto goods = core.store().economy().bag(c.userId);
        for (const auto &g : goods) {
            BagResp::BagGoods *item = resp->add_goods();
            item->set_goodsid(utf8(g.first));
            item->set_num(g.second);
        }
        return YSimAnswer::with(resp);
    });

    // Checks shared by both ways of sending a gift; the state, or Ok with the gift.
    auto checkGift = [&core](const YSimCaller &c, const std::string &to, const std::string &giftId, qint64 count,
                             const std::string &room, YSimEconomyStore::Gift *gift) {
        const QString roomId = qs(room);
        const QString receiver = qs(to);
        // The checks run in a fixed order and the first failure decides the state. For example, a
        // count of 0 sent to oneself answers GiftCountInvalid, not GiftToSelf.
        if (count < 1 || count > kMaxGiftCount)
            return YSimState::GiftCountInvalid;
        // isRoomId screens the form of the id before the store is asked.
        if (!isRoomId(roomId) || !core.store().rooms().room(roomId))
            return YSimState::RoomNotExist;
        if (!core.rooms().isInRoom(c.userId, roomId))
            return YSimState::NotInRoom;
        if (!isUserId(receiver) || !core.store().accounts().user(receiver))
            return YSimState::ReceiverInvalid;
        if (receiver == c.userId)
            return YSimState::GiftToSelf;
        const auto found = core.store().economy().gift(qs(giftId));
        if (!found || !onSale(*found, core.nowMs()))
            return YSimState::GiftNotExist;
        *gift = *found;
        return YSimState::Ok;
    };
    // Tells the room, counts the income towards the receiver's live period and
    // the prank round.
    auto announce = [&core](const YSimCaller &c, const QString &receiver, const YSimEconomyStore::Gift &gift, int count,
                            const QString &roomId, qint64 income) {
        const auto from = core.store().accounts().user(c.userId);
        const auto to = core.store().accounts().user(receiver);
        LiveResult::LiveRoomSendGiftBroadcast cast;
        cast.set_type(gift.giftType);
        cast.set_fromuserid(utf8(c.userId));
        // A sender or receiver missing from the store gets an empty nickname rather than failing
        // the broadcast.
        cast.set_fromnickname(percent(from ? from->nickName : QString()));
        cast.set_touserid(utf8(receiver));
        cast.set_tonickname(percent(to ? to->nickName : QString()));
        cast.set_giftid(utf8(gift.giftId));
        cast.set_giftnum(count);
        cast.set_groupnum(1);
        // The wire field is 32-bit, so income is capped at INT_MAX there, while the live period
        // below still gets the full 64-bit amount.
        cast.set_income(int(std::min<qint64>(income, INT_MAX)));
        core.hub().send(YSimTarget::room(roomId), cast);
        YSimLivePeriod &period = core.live().period(receiver);
        // Income counts only while the receiver's live period is in this same room, and the
        // saturating add cannot wrap.
        if (period.roomId == roomId)
            period.diamonds = ySimSaturatedAdd(period.diamonds, income);
        core.pranks().countGift(roomId, gift, count);
    };

    dispatch.on<BagCmd::sendGiftNew>(Access::SignedIn, [&core, checkGift, announce](const BagCmd::sendGiftNew &r,
                                                                                   YSimCaller &c) {
        YSimEconomyStore::Gift gift;
        const int state = checkGift(c, r.userid(), r.giftid(), r.giftnum(), r.roomid(), &gift);
        if (state != YSimState::Ok)
            return YSimAnswer::withState(state);
        // At most 9999 times a 32-bit price: no overflow in 64 bits.
        const qint64 cost = qint64(gift.price) * r.giftnum();
        const auto currency = gift.giftType == kGameGiftType ? YSimEconomyStore::Currency::Ingots
                                                             : YSimEconomyStore::Currency::Diamonds;
        // Payment comes after every check, so a refused gift takes nothing; the room id goes to
        // the store with the payment.
        const int paid = paidState(core.store().economy().pay(c.userId, currency, cost, qs(r.roomid())),
                                   YSimState::DiamondNotEnough);
        if (paid != YSimState::Ok)
            return YSimAnswer::withState(paid);
        announce(c, qs(r.userid()), gift, r.giftnum(), qs(r.roomid()), cost);
        return YSimAnswer::with(ySimReply<BagResp::sendGiftNewResp>());
    });

    dispatch.on<BagCmd::sendPackageGift>(Access::SignedIn, [&core, checkGift,
                                                            announce](const BagCmd::sendPackageGift &r, YSimCaller &c) {
        YSimEconomyStore::Gift gift;
        const int state = checkGift(c, r.userid(), r.giftid(), r.num(), r.roomid(), &gift);
        if (state != YSimState::Ok)
            return YSimAnswer::withState(state);
        // Bag gifts move no currency, yet the income announced is still price times count, as if
        // the gifts were bought.
        const qint64 worth = qint64(gift.price) * r.num();
        // Short means the bag holds fewer of this gift than requested.
        const int taken = paidState(
            core.store().economy().takeFromBag(c.userId, gift.giftId, r.num(), qs(r.roomid()), worth),
            YSimState::BagNotEnough);
        if (taken != YSimState::Ok)
            return YSimAnswer::withState(taken);
        announce(c, qs(r.userid()), gift, r.num(), qs(r.roomid()), worth);
        return YSimAnswer::with(ySimReply<BagResp::sendPackageGiftResp>());
    });

    // Action type 1 stamps for 30 minutes, 2 for 60, at the stamp table's price.
    dispatch.on<MyCmd::sendStamp>(Access::SignedIn, [&core](const MyCmd::sendStamp &r, YSimCaller &c) {
        const QString receiver = qs(r.userid());
        const QString roomId = qs(r.roomid());
        if (r.stampactiontype() != 1 && r.stampactiontype() != 2)
            return YSimAnswer::withState(YSimState::BadRequest);
        if (!isRoomId(roomId) || !core.store().rooms().room(roomId))
            return YSimAnswer::withState(YSimState::RoomNotExist);
        if (!core.rooms().isInRoom(c.userId, roomId))
            return YSimAnswer::withState(YSimState::NotInRoom);
        // A malformed id short-circuits to nullopt, so the store is not queried.
        const auto to = isUserId(receiver) ? core.store().accounts().user(receiver) : std::nullopt;
        if (!to)
            return YSimAnswer::withState(YSimState::ReceiverInvalid);
        const auto prices = core.store().economy().stampPrices(r.stampid());
        if (!prices)
            return YSimAnswer::withState(YSimState::StampNotExist);
        const bool longer = r.stampactiontype() == 2;
        // For example, a stamp whose prices are (100, 180) costs 100 for 30 minutes or 180 for 60.
        const qint64 price = longer ? prices->second : prices->first;
        const int minutes = longer ? 60 : 30;
        const int paid = paidState(
            core.store().economy().pay(c.userId, YSimEconomyStore::Currency::Diamonds, price, roomId),
            YSimState::DiamondNotEnough);
        if (paid != YSimState::Ok)
            return YSimAnswer::withState(paid);
        // The expiry is in seconds: at nowMs 1000000, a 30-minute stamp ends at 1000 + 1800 =
        // 2800.
        core.store().economy().putStamp(receiver, r.stampid(), c.userId, core.nowMs() / 1000 + minutes * 60);
        // Looked up after payment. to was already checked, but from may be missing, which gives an
        // empty sender name.
        const auto from = core.store().accounts().user(c.userId);
        UserResult::stampBroadcast cast;
        cast.set_userid(utf8(receiver));
        cast.set_stampid(r.stampid());
        cast.set_stampactiontype(r.stampactiontype());
        cast.set_nickname(percent(to->nickName));
        cast.set_senduserid(utf8(c.userId));
        cast.set_sendnickname(percent(from ? from->nickName : QString()));
        core.hub().send(YSimTarget::room(roomId), cast);
        return YSimAnswer::with(ySimReply<MyResp::sendStampResp>());
    });

    control.addCall(QStringLiteral("balance"), [&core](const QJsonObject &args) {
        QString userId;
        QString error;
        if (!YSimControl::stringArg(args, QStringLiteral("userId"), &userId, &error))
            return YSimControl::error(400, error);
        if (!isUserId(userId) || !core.store().accounts().user(userId))
            return YSimControl::error(400, QStringLiteral("unknown user"));
        // diamonds and ingots are each optional and set independently, diamonds first. An invalid
        // ingots value is answered only after a valid diamonds value has already been stored.
        for (const char *key : {"diamonds", "ingots"}) {
            const QJsonValue v = args.value(QLatin1String(key));
            if (v.isUndefined())
                continue;
            // The value must be a JSON number from 0 to 1e12; fractions pass and reach setBalance
            // as doubles.
            if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 1e12)
                return YSimControl::error(400, QStringLiteral("%1 must be a number from 0").arg(QLatin1String(key)));
            core.store().economy().setBalance(userId,
                                              qstrcmp(key, "diamonds") == 0 ? YSimEconomyStore::Currency::Diamonds
                                                                            : YSimEconomyStore::Currency::Ingots,
                                              v.toDouble());
        }
        const auto user = core.store().accounts().user(userId);
        // The user was found above, so user holds a value, and the reply shows the balances after
        // any change.
        return YSimControl::ok({{"diamonds", user->liveDiamond}, {"ingots", user->ingots}});
    });
    control.addCall(QStringLiteral("bag"), [&core](const QJsonObject &args) {
        QString userId;
        QString goodsId;
        QString error;
        qint64 count = 0;
        if (!YSimControl::stringArg(args, QStringLiteral("userId"), &userId, &error)
            || !YSimControl::stringArg(args, QStringLiteral("giftId"), &goodsId, &error)
            || !YSimControl::intArg(args, QStringLiteral("count"), &count, &error, 0, 1000000))
            return YSimControl::error(400, error);
        // The gift only has to exist, not be on sale, so expired or invalid gifts can be put into
        // a bag.
        if (!isUserId(userId) || !core.store().accounts().user(userId) || !core.store().economy().gift(goodsId))
            return YSimControl::error(400, QStringLiteral("unknown user or gift"));
        // Sets the count outright rather than adding to it; intArg has limited count to
        // 0..1000000.
        core.store().economy().setBagCount(userId, goodsId, int(count));
        return YSimControl::ok();
    });
}
