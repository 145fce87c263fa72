/*
 * Fixed integer result codes the simulator puts into its answers. Each value has to match an entry
 * in the client's status table, so changing a number changes the text the client shows. The codes
 * fall into bands: 1 to 14 for requests and sign-in, 20 for users, 50 to 70 for rooms and seats,
 * 100 to 107 for gifts and stamps, 200 to 202 for guilds, and 244 on its own. All collects every
 * constant for a check against that table.
 */
#pragma once

// Result codes the simulator answers with; texts for them are in the client's
// Config/ResultStatus.json, which the simulator also serves as "ResultStatus".
namespace YSimState {
// The single success code; moderatorState answers Ok when moderation is allowed.
constexpr int Ok = 1;
constexpr int SessionTimeLimit = 3;
constexpr int BadRequest = 4;
constexpr int UnknownProtocol = 5;
constexpr int ServerError = 7;
constexpr int NotSignedIn = 8;
constexpr int AccountNotExist = 10;
constexpr int WrongPassword = 11;
constexpr int InvalidTicket = 14;
constexpr int UserNotExist = 20;
constexpr int RoomNotExist = 50;
constexpr int NotInRoom = 53;
constexpr int RoomPasswordWrong = 55;
// Declared out of numeric order. Neither the order of the constants nor the order of All carries
// any meaning.
constexpr int Failed = 2;
constexpr int AlreadyInRoom = 52;
constexpr int KickedOut = 56;
constexpr int NoPermission = 58;
constexpr int TargetNotInRoom = 59;
constexpr int NotOnSelf = 60;
constexpr int TargetHigherRank = 61;
constexpr int HostSeatTaken = 62;
constexpr int NotHost = 63;
constexpr int AlreadyOnAir = 64;
constexpr int NotOnAir = 65;
constexpr int AlreadyInLiveList = 67;
constexpr int NotInLiveList = 68;
constexpr int MicRequestNotFound = 70;
constexpr int GiftNotExist = 100;
constexpr int DiamondNotEnough = 101;
constexpr int GiftCountInvalid = 102;
constexpr int BagNotEnough = 103;
constexpr int ReceiverInvalid = 104;
constexpr int StampNotExist = 105;
constexpr int GiftToSelf = 107;
constexpr int UnionNotExist = 200;
constexpr int NotUnionMember = 201;
constexpr int ChannelNotExist = 202;
// A new code has to be added to All as well, or the check against the status table skips it.
constexpr int NotCertified = 244;

// Every code above, for checking them against the status table.
constexpr int All[] = {Ok, SessionTimeLimit, BadRequest, UnknownProtocol, ServerError, NotSignedIn,
                       AccountNotExist, WrongPassword, InvalidTicket, UserNotExist, RoomNotExist,
                       NotInRoom, RoomPasswordWrong, UnionNotExist, Failed, AlreadyInRoom, KickedOut,
                       NoPermission, TargetNotInRoom, NotOnSelf, TargetHigherRank, HostSeatTaken, NotHost,
                       AlreadyOnAir, NotOnAir, AlreadyInLiveList, NotInLiveList, MicRequestNotFound,
                       GiftNotExist, DiamondNotEnough, GiftCountInvalid, BagNotEnough, ReceiverInvalid,
                       StampNotExist, GiftToSelf, NotUnionMember, ChannelNotExist, NotCertified};
} // namespace YSimState
