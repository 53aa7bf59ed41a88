#pragma once

#include <memory>

#include "shell/async_runtime.hpp"
#include "shell/bridge_services.hpp"
#include "webview/application.hpp"

namespace orvek {

// The one place where the shell meets the command bridge. Start-up calls
// `register_bridge_state` to build the bridge's `Desktop` and register it as
// managed state, then `make_bridge_services` to bind the dispatcher to it.
void register_bridge_state(webview::ApplicationBuilder& builder, AsyncRuntime& runtime);
std::shared_ptr<BridgeServices> make_bridge_services(webview::StateRegistry& state);

// Answers every operation with 503 "daemon_unavailable" and an unread count
// of 0: what a shell without a dispatcher can honestly say (tests).
BridgeServices unavailable_bridge();

}  // namespace orvek
