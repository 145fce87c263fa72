#pragma once

// The engine's states by name. They stay plain ints: the window compares them and
// tests and logs print them as numbers.

// Which room the user is in.
namespace YRoomKind {
constexpr int None = 0;
constexpr int OwnRoom = 1;     // the own independent room
constexpr int ChannelRoom = 2; // a guild's channel room
} // namespace YRoomKind

// Where the user stands in that room.
namespace YOwnRoomState {
constexpr int None = 0;
constexpr int OwnRoomOnAir = 1;
constexpr int InChannelRoom = 2;
constexpr int WaitingInList = 3; // in the channel room's rotation list
constexpr int OnAirInChannel = 4;
} // namespace YOwnRoomState

// The role chosen at sign-in.
namespace YIdentity {
constexpr int Anchor = 0;
constexpr int Host = 1;
} // namespace YIdentity

namespace YLiveType {
constexpr int Beauty = 0;
constexpr int Game = 1;
} // namespace YLiveType
