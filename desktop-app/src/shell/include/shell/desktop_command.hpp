#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/request.hpp"
#include "shell/bridge_services.hpp"
#include "shell/reopen_gate.hpp"

namespace orvek {

// What the `desktop` command works with besides the request.
struct DesktopCommandContext {
    GateState* gate = nullptr;
    BridgeServices* bridge = nullptr;
    // Posts `confirm_shell_ready` to the main thread; false when the event
    // loop does not take it.
    std::function<bool(std::uint64_t document, std::optional<std::string> revision)>
        post_confirm_shell_ready;
    std::function<void()> update_tray_title;
};

// One `desktop` call: `shell_ready` is answered here, every other operation
// meets the reopen gate and then the dispatcher; after a `session` answer the
// revision is reported to the gate, and after `session`, `logout` and
// `unread` the tray title is refreshed.
boost::asio::awaitable<DispatchResult> desktop(DesktopCommandContext context, Request request);

}  // namespace orvek
