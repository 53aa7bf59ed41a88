/*
 * Runs an endless coroutine that checks the session while the main window is out of view. A pass
 * looks at the window, opens a check on the gate, asks for the unread count, closes the check with
 * the verdict, and then refreshes the tray title. The check carries the document number it began
 * with, so a reload in between voids its verdict. The gate is locked only for the short steps
 * before and after the request, never across a suspension.
 */
#include "shell/unread_watcher.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "shell/shell_state.hpp"
#include "shell/tray_title.hpp"

namespace orvek {

// With 503 the status alone is not enough: only the one code counts, so an ordinary outage does
// not mark the page stale.
bool is_revocation(const ErrorReply& error) {
    switch (error.status) {
        case 401:
        case 403:
        case 410:
            return true;
        case 503:
            return error.code == "revocation_unconfirmed";
        default:
            return false;
    }
}

WatchSchedule::Clock::time_point next_tick(WatchSchedule::Clock::time_point first,
                                           WatchSchedule::Clock::duration period,
                                           WatchSchedule::Clock::time_point now) {
    // Always later than `now`: with `first` at 0 s and a period of 8 s, a pass ending at 20 s
    // gives 20 / 8 = 2, plus 1, so 24 s; ending exactly at 16 s also gives 24 s. A period of zero
    // or less would break the division and is caught here.
    if (period <= WatchSchedule::Clock::duration::zero() || now < first) return first + period;
    return first + ((now - first) / period + 1) * period;
}

namespace {

// Visible and not minimised: the page refreshes itself and the watcher has
// nothing to do. A failed question leaves the decision to the other one.
bool out_of_view(const MainWindowLook& look) {
    // One definite "hidden" or "minimised" is enough. If neither question was answered, the window
    // counts as in view and the pass is skipped.
    if (look.visible && !*look.visible) return true;
    return look.minimised && *look.minimised;
}

Request unread_snapshot(std::string revision) {
    Request request;
    request.revision = std::move(revision);
    request.snapshot = true;
    request.operation = Operation::Unread{};
    return request;
}

boost::asio::awaitable<void> sleep_on_timer(WatchSchedule::Clock::time_point until) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, until);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace

boost::asio::awaitable<PassOutcome> watch_unread_pass(WatcherContext context) {
    MainWindowLook look = co_await context.look_at_window();
    if (!look.exists) co_return PassOutcome::window_gone;
    if (!out_of_view(look)) co_return PassOutcome::skipped;

    std::optional<DocumentNumber> started_for;
    {
        // The lock ends before the next `co_await`: the coroutine may resume on the other worker,
        // and a mutex must be unlocked by the thread that locked it.
        GateLock lock(*context.gate);
        started_for = lock.gate().begin_check();
    }
    if (!started_for) co_return PassOutcome::skipped;

    bool revoked = false;
    RevisionRead current =
        context.read_revision
            ? context.read_revision()
            : RevisionRead(std::unexpected(make_error_reply(500, "private_session_unavailable")));
    // No request is sent when the read failed or nobody is signed in; `revoked` then stays false,
    // and the check is still closed below.
    if (current && *current && context.handle_request) {
        DispatchResult answer = co_await context.handle_request(unread_snapshot(**current));
        revoked = !answer && is_revocation(answer.error());
    }

    bool post_reopen = false;
    {
        GateLock lock(*context.gate);
        // Has to follow `begin_check` on this path, or `check_in_flight` would stay set and each
        // reopen of the hidden window would reload.
        post_reopen = lock.gate().end_check(*started_for, revoked);
    }
    if (post_reopen && context.post_reopen_if_stale) context.post_reopen_if_stale(*started_for);
    if (context.update_tray_title) context.update_tray_title();
    co_return PassOutcome::checked;
}

boost::asio::awaitable<void> watch_unread(WatcherContext context, WatchSchedule schedule) {
    // The grid is anchored once, before the first pass, which runs at once; the time a pass takes
    // therefore does not push later ticks back.
    const auto first = schedule.now();
    for (;;) {
        if (co_await watch_unread_pass(context) == PassOutcome::window_gone) co_return;
        const auto next = next_tick(first, schedule.period, schedule.now());
        if (schedule.sleep_until) {
            co_await schedule.sleep_until(next);
        } else {
            co_await sleep_on_timer(next);
        }
    }
}

// The watcher loops for as long as the window exists, so its closures hold the application weakly;
// a strong handle would keep it alive. The gate and the bridge are reached by address inside
// `shell`, whose destructor stops the runtime first.
WatcherContext watcher_context(ShellState& shell, const webview::AppHandle& app) {
    std::weak_ptr<webview::App> weak = app;
    const BridgeServices& bridge = shell.bridge;
    WatcherContext context;
    context.gate = &shell.gate;
    context.look_at_window = [weak] { return look_at_main_window(weak); };
    context.read_revision = bridge.read_revision;
    context.handle_request = bridge.handle_request;
    context.post_reopen_if_stale = [&shell, weak](DocumentNumber document) {
        if (auto self = weak.lock()) (void)post_reopen_if_stale(shell, self, document);
    };
    context.update_tray_title = [&bridge, weak] {
        if (auto self = weak.lock()) update_tray_title(bridge, self);
    };
    return context;
}

void start_unread_watcher(ShellState& shell, const webview::AppHandle& app) {
    // The context and the schedule are passed by value into the coroutine's frame, so nothing
    // refers to this call's temporaries after it returns.
    boost::asio::co_spawn(shell.runtime.io(),
                          watch_unread(watcher_context(shell, app), shell.watch_schedule),
                          boost::asio::detached);
}

}  // namespace orvek
