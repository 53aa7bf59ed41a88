/*
 * Connects the window, the tray and the page's commands to the reopen gate and the bridge. Set-up
 * builds the window, then the tray, then starts the watcher, and stops at the first failure.
 * Afterwards control arrives through handlers: tray events that reopen are posted back to the
 * application, while a page command becomes a coroutine on the shell's runtime that answers
 * through the call's own reply. The handlers refer to the one `ShellState`, which therefore has to
 * outlive them.
 */
#include "shell/shell_setup.hpp"

#include <boost/asio/co_spawn.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "config/app_config.hpp"
#include "config/icons.hpp"
#include "model/desktop_argument.hpp"
#include "model/writers.hpp"
#include "shell/desktop_command.hpp"
#include "shell/reopen_gate.hpp"
#include "shell/shell_ids.hpp"
#include "shell/startup_probe.hpp"
#include "shell/tray_title.hpp"
#include "shell/unread_watcher.hpp"
#include "webview/startup_probe.hpp"

namespace orvek {
namespace {

// The context points into the shell's state instead of copying it, so the state must outlive the
// task. Confirmation is posted because it works on the window, while the command itself runs on a
// runtime worker.
DesktopCommandContext desktop_context(ShellState& shell, const webview::AppHandle& app) {
    DesktopCommandContext context;
    context.gate = &shell.gate;
    context.bridge = &shell.bridge;
    context.post_confirm_shell_ready = [&shell, app](std::uint64_t document,
                                                     std::optional<std::string> revision) {
        return app->post([&shell, app, document, revision = std::move(revision)] {
            confirm_shell_ready(shell, app, document, revision);
        });
    };
    context.update_tray_title = [&bridge = shell.bridge, app] { update_tray_title(bridge, app); };
    return context;
}

}  // namespace

std::expected<void, std::string> setup_shell(ShellState& shell, const webview::AppHandle& app) {
    (void)parsed_local_app_url();
    const auto& windows = app->config().windows;
    if (windows.empty()) {
        std::fputs("the configuration holds no window\n", stderr);
        std::abort();
    }
    // Handlers kept by the window and the tray reach the application through
    // a weak handle: the application owns both.
    std::weak_ptr<webview::App> weak = app;
    GateState* gate = &shell.gate;
    webview::WindowOptions options;
    options.navigation_filter = [gate](std::string_view address) {
        return allow_navigation(*gate, address);
    };
    options.new_window_handler = &refuse_new_window;
    // The filter has to be in the options before creation, so that it is there from the window's
    // first load. Only the first configured window is created here.
    if (auto made = app->create_window(windows.front(), std::move(options)); !made) {
        return std::unexpected(made.error());
    }

    webview::TraySettings tray;
    tray.id = tray_icon_id;
    tray.png = program_icon_image(32);
    tray.tooltip = tray_tooltip;
    tray.menu = {
        {std::string(show_item_id), std::string(show_item_text), true, std::nullopt},
        {std::string(quit_item_id), std::string(quit_item_text), true,
         std::string(quit_accelerator)},
    };
    // A left click is thus left to `handle_tray_click`, which reopens the window; the menu does
    // not open on it.
    tray.menu_on_left_click = false;
    tray.on_icon_event = [&shell, weak](const webview::TrayIconEvent& event) {
        if (auto self = weak.lock()) handle_tray_click(shell, self, event);
    };
    tray.on_menu_event = [&shell, weak](std::string_view item) {
        if (auto self = weak.lock()) handle_tray_menu(shell, self, item);
    };
    if (auto made = app->create_tray(std::move(tray)); !made) return std::unexpected(made.error());
    webview::note_startup_event("tray");

    // Comes after the window is made: a watcher pass that finds no main window ends the watcher
    // for good.
    start_unread_watcher(shell, app);
    return {};
}

void hide_on_close(const webview::AppHandle&, webview::Window& window,
                   webview::WindowEvent& event) {
    if (event.kind != webview::WindowEvent::Kind::close_requested) return;
    // Without this the close would go ahead, and the watcher and the tray's reopen would have no
    // window left to work with.
    event.prevent_close();
    window.hide();
}

bool dispatch_invoke(ShellState& shell, const webview::AppHandle& app, webview::CommandCall& call) {
    if (call.command != desktop_command) return false;
    note_desktop_call();
    // The argument is read before any task starts; a bad one is rejected with plain text, and the
    // call still counts as handled.
    auto request = read_desktop_argument(call.args);
    if (!request) {
        call.reply.reject_text(request.error());
        return true;
    }
    boost::asio::co_spawn(
        shell.runtime.io(), desktop(desktop_context(shell, app), std::move(*request)),
        [reply = std::move(call.reply)](std::exception_ptr failure, DispatchResult answer) mutable {
            // Tested first, because after an exception `answer` is only a default-constructed
            // value. The page sees three outcomes: fixed text for an exception, the result for
            // success, and a written error reply for a refused request.
            if (failure) {
                reply.reject_text("the desktop command failed");
            } else if (answer) {
                reply.resolve(*answer);
            } else {
                reply.reject(write_error_reply(answer.error()));
            }
        });
    return true;
}

void handle_tray_click(ShellState& shell, const webview::AppHandle& app,
                       const webview::TrayIconEvent& event) {
    // Reopening takes the gate; it runs as a closure of its own, not inside
    // the window system's handler.
    if (tray_event_reopens(event)) (void)post_reopen_main_window(shell, app);
}

void handle_tray_menu(ShellState& shell, const webview::AppHandle& app, std::string_view item_id) {
    if (tray_item_reopens(item_id)) {
        (void)post_reopen_main_window(shell, app);
    } else if (item_id == quit_item_id) {
        app->exit(0);
    }
}

void refuse_new_window(const webview::NewWindowRequest&) {}

}  // namespace orvek
