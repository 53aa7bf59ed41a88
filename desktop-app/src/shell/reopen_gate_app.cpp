// The reopen gate's steps for the running application: find the main window
// and the bridge's services, then run the plain steps.
#include <optional>

#include "config/app_config.hpp"
#include "shell/bridge_services.hpp"
#include "shell/reopen_gate.hpp"
#include "shell/tray_title.hpp"

namespace orvek {
namespace {

// Runs `step` with the main window seen through `GateWindow`, or with none.
template <typename Step>
void with_main_window(const webview::AppHandle& app, Step step) {
    webview::Window* window = app->window(main_window_label);
    if (window == nullptr) {
        step(static_cast<GateWindow*>(nullptr));
        return;
    }
    LayerGateWindow gate_window(*window);
    step(static_cast<GateWindow*>(&gate_window));
}

}  // namespace

GateServices gate_services(const webview::AppHandle& app) {
    BridgeServices& bridge = app->state().get<BridgeServices>();
    GateServices services;
    if (bridge.read_revision) services.read_revision = bridge.read_revision;
    if (bridge.cancel_pending_login) services.cancel_pending_login = bridge.cancel_pending_login;
    services.update_tray_title = [app] { update_tray_title(app); };
    return services;
}

void confirm_shell_ready(const webview::AppHandle& app, DocumentNumber document,
                         const std::optional<std::string>& revision) {
    auto& state = app->state().get<GateState>();
    with_main_window(app, [&](GateWindow* window) {
        confirm_shell_ready(state, window, document, revision, gate_services(app));
    });
}

void reopen_main_window(const webview::AppHandle& app) {
    auto& state = app->state().get<GateState>();
    with_main_window(
        app, [&](GateWindow* window) { reopen_main_window(state, window, gate_services(app)); });
}

void reopen_if_stale(const webview::AppHandle& app, DocumentNumber document) {
    auto& state = app->state().get<GateState>();
    with_main_window(app, [&](GateWindow* window) {
        reopen_if_stale(state, window, document, gate_services(app));
    });
}

bool post_reopen_main_window(const webview::AppHandle& app) {
    std::weak_ptr<webview::App> weak = app;
    return app->post([weak] {
        if (auto self = weak.lock()) reopen_main_window(self);
    });
}

bool post_reopen_if_stale(const webview::AppHandle& app, DocumentNumber document) {
    std::weak_ptr<webview::App> weak = app;
    return app->post([weak, document] {
        if (auto self = weak.lock()) reopen_if_stale(self, document);
    });
}

}  // namespace orvek
