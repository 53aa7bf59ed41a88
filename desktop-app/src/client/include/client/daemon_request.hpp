#pragma once

// The one way the desktop bridge reaches the local runtime.
//
// Interface: both calls are C++20 coroutines on Boost.Asio, returning
// `boost::asio::awaitable<DaemonResult>`; await them from a coroutine that
// runs on an `io_context` (any executor, any number of threads: each request
// runs as one task on its caller's executor). They never throw: every
// failure is an `ErrorReply`. Any number of requests may run at once, each on
// a connection of its own; they share only the kept state folder
// (`RuntimeConfig::kept_state_dir`), under its lock.
//
//     DaemonResult answer = co_await daemon_request(config, "GET", "/v1/me",
//                                                   std::nullopt, token, false, std::nullopt);

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "client/pipe_exchange.hpp"
#include "client/runtime_config.hpp"
#include "model/error_reply.hpp"

namespace orvek {

// The time limit of the whole exchange: the long limits of `limits` apply to
// POST of exactly "/local/v1/sync", "/local/v1/model/check",
// "/local/v1/model/catalog" and "/local/v1/managed-agents/access" (no query,
// no trailing slash); everything else gets `limits.ordinary`.
std::chrono::milliseconds exchange_time_limit(const ExchangeLimits& limits, std::string_view method,
                                              std::string_view path);

// One runtime request. Checked first, in this order, with nothing sent when a
// check fails: no state folder 503 "daemon_unavailable"; a method that is no
// HTTP method 400 "invalid_request"; a path under neither "/v1/" nor
// "/local/v1/" 400 "invalid_request"; no API base 400 "invalid_config". Then
// `exchange_over_pipe` runs under the time limit of `exchange_time_limit`,
// counted from here and covering the whole exchange. When the limit passes
// first the exchange is abandoned (its socket closed, nothing of it left
// running) and the answer is 503 "daemon_unavailable" for GET and HEAD, 503
// "request_unconfirmed" for every other method. The state folder is taken
// from `config.kept_state_dir` (walked afresh when that is null).
boost::asio::awaitable<DaemonResult> daemon_request(
    RuntimeConfig config, std::string method, std::string path, std::optional<nlohmann::json> body,
    std::optional<std::string> token, bool local_read, std::optional<std::string> idempotency_key);

// `daemon_request` on behalf of a signed-in person, with the context's token.
// Before sending and again after the answer it checks that the store still
// holds the context's session: with the context's `reading`, that the file
// read is still in place and the session unexpired (`still_current`, no
// second read); without one, that the stored session's revision, read
// afresh, is the context's. When either check fails the answer is 401
// "session_changed" (before: nothing is sent; after: the runtime's answer,
// success or failure, is dropped).
boost::asio::awaitable<DaemonResult> guarded_request(SessionContext context, std::string method,
                                                     std::string path,
                                                     std::optional<nlohmann::json> body,
                                                     bool local_read,
                                                     std::optional<std::string> idempotency_key);

}  // namespace orvek
