#include "webview/startup_probe.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace orvek::webview {
namespace {

constexpr const char* probe_handler = "startupProbe";

const char* probe_file() {
    const char* path = std::getenv("ORVEK_STARTUP_PROBE");
    return path != nullptr && path[0] == '/' ? path : nullptr;
}

// The page's script: a mutation observer until the selector matches, then
// one report from the next animation frame, the one that paints the match.
std::string watcher_script(const std::string& selector) {
    return "(() => {\n"
           "  const selector = " +
           nlohmann::json(selector).dump() +
           ";\n"
           "  const watch = new MutationObserver(() => {\n"
           "    if (!document.querySelector(selector)) return;\n"
           "    watch.disconnect();\n"
           "    requestAnimationFrame(() => window.webkit.messageHandlers." +
           probe_handler +
           ".postMessage(null));\n"
           "  });\n"
           "  watch.observe(document, { childList: true, subtree: true });\n"
           "})();\n";
}

gboolean on_draw_after_report(GtkWidget* view, cairo_t*, void*) {
    note_startup_event("screen");
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<void*>(&on_draw_after_report),
                                         nullptr);
    return FALSE;
}

void on_screen_report(WebKitUserContentManager* content, JSCValue*, WebKitWebView* view) {
    g_signal_handlers_disconnect_by_func(content, reinterpret_cast<void*>(&on_screen_report), view);
    g_signal_connect_after(view, "draw", G_CALLBACK(&on_draw_after_report), nullptr);
}

}  // namespace

void note_startup_event(std::string_view event) {
    const char* path = probe_file();
    if (path == nullptr) return;
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    std::string line = std::string(event) + " " + std::to_string(now) + "\n";
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

void watch_first_screen(WebKitUserContentManager* content, WebKitWebView* view,
                        const std::string& page_pattern) {
    const char* selector = std::getenv("ORVEK_STARTUP_SCREEN");
    if (probe_file() == nullptr || selector == nullptr || selector[0] == '\0') return;
    const char* allow[] = {page_pattern.c_str(), nullptr};
    std::string source = watcher_script(selector);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(content, probe_handler);
    std::string signal = std::string("script-message-received::") + probe_handler;
    // Tied to the view: the handler goes with it.
    g_signal_connect_object(content, signal.c_str(), G_CALLBACK(&on_screen_report), view,
                            G_CONNECT_DEFAULT);
}

}  // namespace orvek::webview
