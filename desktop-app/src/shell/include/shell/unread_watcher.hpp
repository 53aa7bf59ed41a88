#pragma once

// The unread watcher: while the main window is hidden or minimised it reads
// the unread count every period (a snapshot read through the dispatcher),
// refreshes the tray title, and marks the reopen gate stale when the answer
// says the session was revoked. It never shows a window itself.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "model/error_reply.hpp"
#include "shell/bridge_services.hpp"
#include "shell/gate_window.hpp"
#include "shell/reopen_gate.hpp"
#include "webview/application.hpp"

namespace orvek {

struct ShellState;

// 401, 403 and 410, and 503 "revocation_unconfirmed": the session looks
// revoked. Everything else, 404 included, does not.
bool is_revocation(const ErrorReply& error);

// When the watcher looks and how it waits. The clock and the wait are
// injectable so that tests can run passes without waiting a period.
struct WatchSchedule {
    using Clock = std::chrono::steady_clock;
    Clock::duration period = std::chrono::seconds(8);
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // Waits until the given time on the task's executor; none: a steady timer.
    std::function<boost::asio::awaitable<void>(Clock::time_point)> sleep_until;
};

// The tick after `now` on the grid that starts at `first` with `period`:
// ticks missed by a long pass are skipped, never made up.
WatchSchedule::Clock::time_point next_tick(WatchSchedule::Clock::time_point first,
                                           WatchSchedule::Clock::duration period,
                                           WatchSchedule::Clock::time_point now);

// What one pass works with.
struct WatcherContext {
    GateState* gate = nullptr;
    std::function<boost::asio::awaitable<MainWindowLook>()> look_at_window;
    std::function<RevisionRead()> read_revision;
    std::function<boost::asio::awaitable<DispatchResult>(Request)> handle_request;
    // Posts `reopen_if_stale` for the document to the main thread; a failure
    // is ignored (the gate stays stale and the next reopen reloads).
    std::function<void(DocumentNumber)> post_reopen_if_stale;
    std::function<void()> update_tray_title;
};

enum class PassOutcome {
    window_gone,  // the watcher ends for good
    skipped,      // in view, or a reload runs: nothing asked, title untouched
    checked,      // the count was asked for (or nobody is signed in); title refreshed
};

// One pass of the watcher. The context is a copy: the pass is a coroutine
// and may outlive its caller's values.
boost::asio::awaitable<PassOutcome> watch_unread_pass(WatcherContext context);

// Passes on the schedule's grid until the main window is gone.
boost::asio::awaitable<void> watch_unread(WatcherContext context, WatchSchedule schedule);

// The watcher's work for the running application, with the shell's gate and
// bridge.
WatcherContext watcher_context(ShellState& shell, const webview::AppHandle& app);

// Starts `watch_unread` on the shell's schedule as a detached task on its
// asynchronous runtime. The task holds only a weak handle of the application.
void start_unread_watcher(ShellState& shell, const webview::AppHandle& app);

}  // namespace orvek
