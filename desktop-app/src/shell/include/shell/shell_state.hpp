#pragma once

// The shell's composition root: everything the handlers of the running
// program work with, built once by start-up (`build_program`) and handed to
// each part by reference. The application's own handlers hold it, so it
// outlives the windows and the tray; its destructor ends the runtime's tasks
// before anything they use goes.

#include <memory>

#include "bridge/desktop.hpp"
#include "shell/async_runtime.hpp"
#include "shell/bridge_services.hpp"
#include "shell/reopen_gate.hpp"
#include "shell/unread_watcher.hpp"

namespace orvek {

struct ShellState {
    ShellState() = default;
    ~ShellState() { runtime.stop(); }
    ShellState(const ShellState&) = delete;
    ShellState& operator=(const ShellState&) = delete;

    // First, so that the bridge's state can keep its blocking pool: an event
    // queue with two workers for `desktop` calls and the watcher, and four
    // threads for the steps that block.
    AsyncRuntime runtime{2, 4};
    // The bridge's state; none when a test supplies `bridge` without it.
    std::shared_ptr<Desktop> desktop;
    // The dispatcher and the bridge's answers the gate and the watcher use.
    BridgeServices bridge;
    // The reopen gate behind its mutex.
    GateState gate;
    // When the unread watcher looks (tests shorten the period).
    WatchSchedule watch_schedule;
};

}  // namespace orvek
