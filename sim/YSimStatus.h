#pragma once

// Result codes the simulator answers with; texts for them are in the client's
// Config/ResultStatus.json, which the simulator also serves as "ResultStatus".
namespace YSimState {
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
constexpr int UnionNotExist = 200;

// Every code above, for checking them against the status table.
constexpr int All[] = {Ok, SessionTimeLimit, BadRequest, UnknownProtocol, ServerError, NotSignedIn,
                       AccountNotExist, WrongPassword, InvalidTicket, UserNotExist, RoomNotExist,
                       NotInRoom, RoomPasswordWrong, UnionNotExist};
} // namespace YSimState
