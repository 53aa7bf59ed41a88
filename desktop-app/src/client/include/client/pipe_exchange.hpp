#pragma once

// One exchange with the local runtime over its socket: open and check the
// socket, ask the runtime who it is, send the one request and check the
// answer. Every failure becomes an `ErrorReply`.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "client/http_connection.hpp"
#include "client/runtime_config.hpp"
#include "client/runtime_request.hpp"
#include "model/error_reply.hpp"

namespace orvek {

// A runtime answer: its JSON value (null for 204), or the failure.
using DaemonResult = std::expected<nlohmann::json, ErrorReply>;

// The largest answer body collected.
inline constexpr std::size_t kMaxAnswerBody = 16'777'216;

// Performs one exchange on a fresh connection:
//  1. opens the runtime state folder (secure walk, nothing created) and
//     connects to its socket, trying again while it is busy (`busy`); checks
//     the socket file's owner and mode and the serving process. Refusals of
//     the permission-denied kind are 403 "untrusted_daemon_peer", every other
//     failure 503 "daemon_unavailable";
//  2. starts the connection task;
//  3. sends GET /local/v1/info and checks the answer (`check_daemon_info`);
//  4. assembles the request (400 "invalid_request" when it cannot be sent);
//  5. sends it and checks the answer: protocol header, status (a non-2xx
//     status is relayed with the runtime's error code), actor, body.
// Must run on a strand (or a single-threaded context). It supports Asio's
// cancellation: cancelling it at any wait releases everything it holds and
// closes the socket.
boost::asio::awaitable<DaemonResult> exchange_over_pipe(DaemonRequest request, BusyWait busy = {});

// Collects an answer body (at most `kMaxAnswerBody` bytes) and reads it as one
// JSON text; a broken, oversized, empty or malformed body is 502
// "invalid_response".
boost::asio::awaitable<DaemonResult> read_json_body(AnswerBody body);

// True when the header `name` (case-insensitive) occurs exactly once and its
// value is exactly `expected`.
bool header_is_exactly(const boost::beast::http::fields& headers, std::string_view name,
                       std::string_view expected);

// The runtime's own code for a failed request: x-quendral-error-code when it
// occurs once with at most 80 bytes of 0-9, a-z and "_" (empty allowed);
// otherwise "request_failed".
std::string relayed_error_code(const boost::beast::http::fields& headers);

}  // namespace orvek
