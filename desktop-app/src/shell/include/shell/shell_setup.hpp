#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/shell_state.hpp"
#include "webview/application.hpp"

namespace orvek {

// The set-up step, run once on the main thread when the event loop is
// ready: the main window behind its navigation filter and its refusal of new
// windows, the tray menu and the tray icon, then the unread watcher.
std::expected<void, std::string> setup_shell(ShellState& shell, const webview::AppHandle& app);

// Window-event handler of every window: a close request only hides.
void hide_on_close(const webview::AppHandle& app, webview::Window& window,
                   webview::WindowEvent& event);

// Handler of page commands: starts the `desktop` command as a task; any
// other name is left unhandled.
bool dispatch_invoke(ShellState& shell, const webview::AppHandle& app, webview::CommandCall& call);

// Tray icon events: a released left click reopens the main window.
void handle_tray_click(ShellState& shell, const webview::AppHandle& app,
                       const webview::TrayIconEvent& event);

// Tray menu events: "show" reopens the main window, "quit" ends with 0.
void handle_tray_menu(ShellState& shell, const webview::AppHandle& app, std::string_view item_id);

// New-window handler of the main window: every request is refused.
void refuse_new_window(const webview::NewWindowRequest& request);

}  // namespace orvek
