#include "shell/tray_title.hpp"

#include "config/app_config.hpp"
#include "shell/shell_ids.hpp"

namespace orvek {

std::optional<std::string> tray_title_text(std::uint32_t unread) {
    if (unread == 0) return std::nullopt;
    if (unread > 99) return " 99+";
    return " " + std::to_string(unread);
}

void update_tray_title(const BridgeServices& bridge, const webview::AppHandle& app) {
    std::uint32_t unread = bridge.cached_unread_count ? bridge.cached_unread_count() : 0;
    auto set = [app, title = tray_title_text(unread)] {
        if (webview::TrayIcon* tray = app->tray(tray_icon_id)) tray->set_title(title);
    };
    if (app->on_main_thread()) {
        set();
    } else {
        app->post(std::move(set));
    }
}

}  // namespace orvek
