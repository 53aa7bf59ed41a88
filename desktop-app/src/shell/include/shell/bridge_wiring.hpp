#pragma once

#include "shell/bridge_services.hpp"
#include "shell/shell_state.hpp"

namespace orvek {

// The one place where the shell meets the command bridge: builds the
// bridge's `Desktop` (its blocking steps on the shell's runtime) and binds
// the dispatcher and the bridge's answers to it in `shell.bridge`.
void wire_bridge(ShellState& shell);

// Answers every operation with 503 "daemon_unavailable" and an unread count
// of 0: what a shell without a dispatcher can honestly say (tests).
BridgeServices unavailable_bridge();

}  // namespace orvek
