#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/error_reply.hpp"
#include "model/request.hpp"

namespace orvek {

using DispatchResult = std::expected<nlohmann::json, ErrorReply>;

// What the shell needs of the command bridge: the dispatcher of the
// operations (with the bridge's `Desktop` state bound in) and the unread
// count behind the tray title; for the reopen gate and the unread watcher the
// stored session's revision and the cancel of a pending device sign-in
// (its answer, 409 "session_changed" after a commit, changes nothing for the
// gate). Built in one place, bridge_wiring.cpp.
struct BridgeServices {
    std::function<boost::asio::awaitable<DispatchResult>(Request)> handle_request;
    std::function<std::uint32_t()> cached_unread_count;
    std::function<std::expected<std::optional<std::string>, ErrorReply>()> read_revision;
    std::function<void()> cancel_pending_login;
};

}  // namespace orvek
