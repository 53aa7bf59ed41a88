#pragma once

// One exchange with the local runtime over its socket: open and check the
// socket, ask the runtime who it is, send the one request and check the
// answer. Every failure becomes an `ErrorReply`.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "client/runtime_config.hpp"
#include "client/runtime_request.hpp"
#include "model/error_reply.hpp"

namespace orvek {

// A runtime answer: its JSON value (null for 204), or the failure.
using DaemonResult = std::expected<nlohmann::json, ErrorReply>;

// The largest answer body collected.
inline constexpr std::size_t kMaxAnswerBody = 16'777'216;

// Performs one exchange on a fresh connection, as one task that writes and
// reads the socket in turn:
//  1. opens the runtime state folder (through `state_folder`: the kept walk
//     when it still holds, else a new secure walk; nothing created) and
//     connects to its socket, trying again while it is busy (`busy`); checks
//     the socket file's owner and mode and the serving process. Refusals of
//     the permission-denied kind are 403 "untrusted_daemon_peer", every other
//     failure 503 "daemon_unavailable";
//  2. sends GET /local/v1/info and checks the answer (`check_daemon_info`);
//  3. assembles the request (400 "invalid_request" when it cannot be sent);
//     the connection must still be open, idle and kept alive by the identity
//     answer, else 503 "daemon_unavailable";
//  4. sends it and checks the answer: protocol header, status (a non-2xx
//     status is relayed with the runtime's error code), actor, body.
// `limit`, counted from the call, covers all of it: once it passes, the
// socket is shut (the runtime sees end of file), no pause between busy
// attempts goes beyond it, and the answer is 503 "daemon_unavailable" for GET
// and HEAD, 503 "request_unconfirmed" for every other method. Runs on any
// executor, also one with many threads. Asio's cancellation ends it the same
// way, at any wait, with the socket closed.
boost::asio::awaitable<DaemonResult> exchange_over_pipe(
    DaemonRequest request, std::chrono::milliseconds limit, BusyWait busy,
    std::shared_ptr<KeptSecureDir> state_folder);

// True when the header `name` (case-insensitive) occurs exactly once and its
// value is exactly `expected`.
bool header_is_exactly(const boost::beast::http::fields& headers, std::string_view name,
                       std::string_view expected);

// The runtime's own code for a failed request: x-quendral-error-code when it
// occurs once with at most 80 bytes of 0-9, a-z and "_" (empty allowed);
// otherwise "request_failed".
std::string relayed_error_code(const boost::beast::http::fields& headers);

}  // namespace orvek
