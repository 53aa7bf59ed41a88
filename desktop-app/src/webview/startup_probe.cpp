#include "webview/startup_probe.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace orvek::webview {
namespace {

constexpr const char* probe_handler = "startupProbe";

// The watched moments: the event noted, and the variable that names the
// selector of what it waits for.
struct WatchedEvent {
    const char* event;
    const char* selector_variable;
};
constexpr std::array<WatchedEvent, 2> watched_events{{
    {"paint", "ORVEK_STARTUP_PAINT"},
    {"screen", "ORVEK_STARTUP_SCREEN"},
}};

const char* probe_file() {
    const char* path = std::getenv("ORVEK_STARTUP_PROBE");
    return path != nullptr && path[0] == '/' ? path : nullptr;
}

// The selectors to watch for, by event; empty when none is set.
nlohmann::json watched_selectors() {
    auto selectors = nlohmann::json::object();
    for (const auto& watched : watched_events) {
        const char* selector = std::getenv(watched.selector_variable);
        if (selector != nullptr && selector[0] != '\0') selectors[watched.event] = selector;
    }
    return selectors;
}

// The page's script: a mutation observer until each selector matches (the
// parser's own insertions count, so a static page is seen too), then one
// report of its event from the next animation frame, the one that paints it.
std::string watcher_script(const nlohmann::json& selectors) {
    return "(() => {\n"
           "  const pending = new Map(Object.entries(" +
           selectors.dump() +
           "));\n"
           "  const watch = new MutationObserver(() => {\n"
           "    for (const [event, selector] of pending) {\n"
           "      if (!document.querySelector(selector)) continue;\n"
           "      pending.delete(event);\n"
           "      requestAnimationFrame(() => window.webkit.messageHandlers." +
           probe_handler +
           ".postMessage(event));\n"
           "    }\n"
           "    if (pending.size === 0) watch.disconnect();\n"
           "  });\n"
           "  watch.observe(document, { childList: true, subtree: true });\n"
           "})();\n";
}

gboolean on_draw_after_report(GtkWidget* view, cairo_t*, void* event) {
    note_startup_event(static_cast<const char*>(event));
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<void*>(&on_draw_after_report),
                                         event);
    return FALSE;
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, WebKitWebView* view) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* reported = jsc_value_to_string(value);
    for (const auto& watched : watched_events) {
        if (g_strcmp0(reported, watched.event) != 0) continue;
        // The event names are static, so the handler may keep one.
        g_signal_connect_after(view, "draw", G_CALLBACK(&on_draw_after_report),
                               const_cast<char*>(watched.event));
    }
    g_free(reported);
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
    if (probe_file() == nullptr) return;
    const nlohmann::json selectors = watched_selectors();
    if (selectors.empty()) return;
    const char* allow[] = {page_pattern.c_str(), nullptr};
    std::string source = watcher_script(selectors);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(content, probe_handler);
    std::string signal = std::string("script-message-received::") + probe_handler;
    // Tied to the view: the handler goes with it.
    g_signal_connect_object(content, signal.c_str(), G_CALLBACK(&on_report), view,
                            G_CONNECT_DEFAULT);
}

}  // namespace orvek::webview
