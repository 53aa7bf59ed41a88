#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "model/error_reply.hpp"
#include "model/request.hpp"

namespace orvek {

using DispatchResult = std::expected<nlohmann::json, ErrorReply>;

// What the shell needs of the command bridge: the dispatcher of the
// operations (with the bridge's `Desktop` state bound in) and the unread
// count behind the tray title. Built in one place, bridge_wiring.cpp.
struct BridgeServices {
    std::function<boost::asio::awaitable<DispatchResult>(Request)> handle_request;
    std::function<std::uint32_t()> cached_unread_count;
};

}  // namespace orvek
