/*
 * Tallies prank-round gifts per room in the in-memory live state and keeps each anchor's prank
 * menu in the live store. countGift adds to per-gift counts and to the prank or rescue total only
 * while the room's round is on. Every change to the tally is sent to the whole room through
 * broadcastData. clearPrankStat lets a moderator zero the tally without ending the round.
 */
#include "YSimPranks.h"

#include "YSimBroadcastHub.h"
#include "YSimCore.h"
#include "YSimDispatch.h"
#include "YSimHttp.h"
#include "YSimRooms.h"
#include "YSimStatus.h"

#include "LiveResult.pb.h"
#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"

#include <algorithm>

using namespace YSimText;

namespace {

constexpr int kMaxItemChars = 32;
constexpr int kMaxItems = 50;

} // namespace

void YSimPranks::broadcastData(const QString &roomId)
{
    // room() creates an empty entry for an unknown room, which then broadcasts zeros.
    const YSimRoomLive &live = m_core.live().room(roomId);
    LiveResult::UpdatePrankDataBroadcast cast;
    cast.set_prankstat(live.prankStat);
    cast.set_prank(live.prank);
    cast.set_rescue(live.rescue);
    // Ids and numbers go out as parallel lists in first-sent order.
    for (const QString &giftId : live.prankOrder) {
        cast.add_prankids(utf8(giftId));
        cast.add_pranknums(live.prankCounts.value(giftId));
    }
    m_core.hub().send(YSimTarget::room(roomId), cast);
}

void YSimPranks::countGift(const QString &roomId, const YSimEconomyStore::Gift &gift, int count)
{
    YSimRoomLive &live = m_core.live().room(roomId);
    // Type 1 gifts count towards prank and type 2 towards rescue; any other gift, or a round that
    // is off, changes nothing and sends nothing.
    if (!live.prankStat || (gift.prankType != 1 && gift.prankType != 2))
        return;
    // The order is recorded before the next line's operator[] inserts the key, so each gift id
    // appears once.
    if (!live.prankCounts.contains(gift.giftId))
        live.prankOrder.append(gift.giftId);
    int &n = live.prankCounts[gift.giftId];
    // Summed in 64 bits and capped: n at INT_MAX - 1 plus 5 stays INT_MAX.
    n = int(std::min<qint64>(qint64(n) + count, INT_MAX));
    int &side = gift.prankType == 1 ? live.prank : live.rescue;
    // A side gains price times count: price 10 sent 3 times adds 30.
    side = int(std::min<qint64>(qint64(side) + qint64(gift.price) * count, INT_MAX));
    broadcastData(roomId);
}

void YSimPranks::registerOn(YSimDispatch &dispatch, YSimControl &)
{
    using Access = YSimDispatch::Access;

    dispatch.on<LiveRoomCmd::getPrankList>(Access::SignedIn, [this](const LiveRoomCmd::getPrankList &r, YSimCaller &) {
        const QString anchorId = qs(r.anchorid());
        // Any signed-in caller may read any anchor's menu; only the id's form is checked.
        if (!isUserId(anchorId))
            return YSimAnswer::withState(YSimState::BadRequest);
        auto resp = ySimReply<LiveRoomResp::getPrankListResp>();
        const QStringList items = m_core.store().live().prankItems(anchorId);
        for (const QString &item : items)
            resp->add_datas(utf8(item));
        return YSimAnswer::with(resp);
    });

    // The menu is the anchor's own: only the caller's list changes.
    dispatch.on<LiveRoomCmd::addPrank>(Access::SignedIn, [this](const LiveRoomCmd::addPrank &r, YSimCaller &c) {
        // Trimmed before the length check, so "  x  " is stored as "x".
        const QString item = qs(r.item()).trimmed();
        if (item.isEmpty() || item.size() > kMaxItemChars)
            return YSimAnswer::withState(YSimState::BadRequest);
        // The 51st item is refused with Failed; duplicates are allowed.
        if (m_core.store().live().prankItems(c.userId).size() >= kMaxItems)
            return YSimAnswer::withState(YSimState::Failed);
        if (!m_core.store().live().addPrankItem(c.userId, item))
            return YSimAnswer::withState(YSimState::ServerError);
        return YSimAnswer::with(ySimReply<LiveRoomResp::addPrankResp>());
    });

    dispatch.on<LiveRoomCmd::delPrank>(Access::SignedIn, [this](const LiveRoomCmd::delPrank &r, YSimCaller &c) {
        // The item is not trimmed here, so it must match the stored text exactly; a missing item
        // and a store failure both give Failed.
        if (!m_core.store().live().removePrankItem(c.userId, qs(r.item())))
            return YSimAnswer::withState(YSimState::Failed);
        return YSimAnswer::with(ySimReply<LiveRoomResp::delPrankResp>());
    });

    dispatch.on<LiveRoomCmd::clearPrankStat>(Access::SignedIn, [this](const LiveRoomCmd::clearPrankStat &r,
                                                                     YSimCaller &c) {
        const QString roomId = qs(r.roomid());
        const int state = m_core.rooms().moderatorState(roomId, c.userId);
        if (state != YSimState::Ok)
            return YSimAnswer::withState(state);
        YSimRoomLive &live = m_core.live().room(roomId);
        // prankStat is left alone, so an open round counts on from zero.
        live.prankCounts.clear();
        live.prankOrder.clear();
        live.prank = 0;
        live.rescue = 0;
        broadcastData(roomId);
        return YSimAnswer::with(ySimReply<LiveRoomResp::clearPrankStatResp>());
    });
}
