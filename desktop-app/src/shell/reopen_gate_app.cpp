// The reopen gate's steps for the running application: find the main window
// and take the gate and the bridge's services from the shell's state, then
// run the plain steps.
#include <optional>

#include "config/app_config.hpp"
#include "shell/reopen_gate.hpp"
#include "shell/shell_state.hpp"
#include "shell/tray_title.hpp"

namespace orvek {
namespace {

// Runs `step` with the main window seen through `GateWindow`, or with none.
template <typename Step>
void with_main_window(const webview::AppHandle& app, Step step) {
    // The lookup happens when the step runs, not when it was posted, so a window that has gone by
    // then arrives as null and the plain steps return early.
    webview::Window* window = app->window(main_window_label);
    if (window == nullptr) {
        step(static_cast<GateWindow*>(nullptr));
        return;
    }
    // The wrapper lives on this stack frame: a step must finish with the pointer before it
    // returns.
    LayerGateWindow gate_window(*window);
    step(static_cast<GateWindow*>(&gate_window));
}

}  // namespace

// Built afresh for each step. The title closure refers to the bridge inside `shell` and shares
// ownership of the application, so it belongs in a short-lived value, not in something the
// application stores. Services the bridge lacks stay empty, and the plain steps test for that.
GateServices gate_services(ShellState& shell, const webview::AppHandle& app) {
    const BridgeServices& bridge = shell.bridge;
    GateServices services;
    if (bridge.read_revision) services.read_revision = bridge.read_revision;
    if (bridge.cancel_pending_login) services.cancel_pending_login = bridge.cancel_pending_login;
    services.update_tray_title = [&bridge, app] { update_tray_title(bridge, app); };
    return services;
}

// The call inside picks the overload that takes a `GateState`; this one only supplies the window
// and the services.
void confirm_shell_ready(ShellState& shell, const webview::AppHandle& app, DocumentNumber document,
                         const std::optional<std::string>& revision) {
    with_main_window(app, [&](GateWindow* window) {
        confirm_shell_ready(shell.gate, window, document, revision, gate_services(shell, app));
    });
}

void reopen_main_window(ShellState& shell, const webview::AppHandle& app) {
    with_main_window(app, [&](GateWindow* window) {
        reopen_main_window(shell.gate, window, gate_services(shell, app));
    });
}

void reopen_if_stale(ShellState& shell, const webview::AppHandle& app, DocumentNumber document) {
    with_main_window(app, [&](GateWindow* window) {
        reopen_if_stale(shell.gate, window, document, gate_services(shell, app));
    });
}

// The queued closure holds the application weakly, so a closure waiting in the application's own
// queue does not keep it alive. The shell is held by reference and must outlive the queue.
bool post_reopen_main_window(ShellState& shell, const webview::AppHandle& app) {
    std::weak_ptr<webview::App> weak = app;
    return app->post([&shell, weak] {
        if (auto self = weak.lock()) reopen_main_window(shell, self);
    });
}

bool post_reopen_if_stale(ShellState& shell, const webview::AppHandle& app,
                          DocumentNumber document) {
    // The document number travels with the closure, so `reopen_if_stale` can tell whether the page
    // it was posted for is still the current one.
    std::weak_ptr<webview::App> weak = app;
    return app->post([&shell, weak, document] {
        if (auto self = weak.lock()) reopen_if_stale(shell, self, document);
    });
}

}  // namespace orvek
