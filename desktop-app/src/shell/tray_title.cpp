/*
 * Turns the unread count into the tray's title and tooltip and applies them on the main thread.
 * Both texts share one count formatter, so they cap at the same number and agree on when nothing
 * is unread.
 */
#include "shell/tray_title.hpp"

#include <clocale>

#include "config/app_config.hpp"
#include "shell/shell_ids.hpp"

namespace orvek {
namespace {

// The count as the title and the tooltip write it.
std::optional<std::string> unread_count_text(std::uint32_t unread) {
    // Zero gives no text at all, which removes the title and shortens the tooltip to the bare
    // name. 99 is still written out; 100 becomes "99+".
    if (unread == 0) return std::nullopt;
    if (unread > 99) return "99+";
    return std::to_string(unread);
}

}  // namespace

std::optional<std::string> tray_title_text(std::uint32_t unread) {
    auto count = unread_count_text(unread);
    if (!count) return std::nullopt;
    return " " + *count;
}

TrayLanguage tray_language_of(std::string_view locale_name) {
    // Only the lower-case prefix is compared, so "zh_TW" is Chinese, and "C" or an empty name
    // falls through to English.
    return locale_name.starts_with("zh") ? TrayLanguage::chinese : TrayLanguage::english;
}

TrayLanguage system_tray_language() {
    // A null second argument only queries. A C program starts in the "C" locale, so the answer is
    // English until something in the process has adopted the environment's locale.
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return tray_language_of(name != nullptr ? name : "");
}

std::string tray_tooltip_text(std::uint32_t unread, TrayLanguage language) {
    auto count = unread_count_text(unread);
    if (!count) return std::string(tray_tooltip);
    const std::string_view unread_word = language == TrayLanguage::chinese ? " 条未读" : " unread";
    return std::string(tray_tooltip) + " · " + *count + std::string(unread_word);
}

void update_tray_title(const BridgeServices& bridge, const webview::AppHandle& app) {
    std::uint32_t unread = bridge.cached_unread_count ? bridge.cached_unread_count() : 0;
    // The texts are built now and owned by the closure, so it can run later on another thread. The
    // tray icon is looked up inside it, when it runs, because it may not exist yet or any more.
    auto set = [app, title = tray_title_text(unread),
                tooltip = tray_tooltip_text(unread, system_tray_language())] {
        if (webview::TrayIcon* tray = app->tray(tray_icon_id)) {
            tray->set_title(title);
            tray->set_tooltip(tooltip);
        }
    };
    if (app->on_main_thread()) {
        set();
    } else {
        app->post(std::move(set));
    }
}

}  // namespace orvek
