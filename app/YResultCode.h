#pragma once

// Result codes the program acts on by value; every other code is only shown, with its
// text from the status table.
namespace YResultCode {

// Packet states from the server.
constexpr int Success = 1;
constexpr int SessionTimeLimit = 3;
// Never sent by the server: the local code of an HTTP exchange that failed.
constexpr int NetworkError = -200;

} // namespace YResultCode
