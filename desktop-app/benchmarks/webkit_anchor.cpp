// orvek-webkit-anchor: the yardstick of scripts/bench-startup. The smallest
// program built on the same toolkit and web view as ours, with the same
// choices where they cost time or memory: a persistent website data manager
// in private folders, the document-viewer cache model, the same web-view
// settings (no hardware acceleration), a custom-scheme page registered as
// secure, a 1040x700 window, and a script message handler with replies.
// Without a DRM render node it turns WebKit's DMA-BUF renderer off before the
// toolkit starts, as ours does.
//
// Its page calls back once on load and then shows its text. With
// ORVEK_STARTUP_PROBE naming a file, it appends the wall-clock times
// (nanoseconds since the epoch) of the callback ("call <ns>") and of the first
// draw of the web view after it ("screen <ns>"), the two lines our program
// writes in the same file format, and the moments of its start-up steps
// ("main", "view", "launched", "shown"), as ours notes them.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr const char* scheme = "anchor";
constexpr const char* page_address = "anchor://app/index.html";
constexpr const char* handler_name = "anchor";
constexpr std::string_view page = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Anchor</title>
<style>body { font: 15px system-ui, sans-serif; margin: 0; display: grid; place-items: center; height: 100vh; }</style>
</head>
<body>
<main id="screen"></main>
<script>
addEventListener("load", () => {
  window.webkit.messageHandlers.anchor.postMessage("loaded").catch(() => {});
  const heading = document.createElement("h1");
  heading.textContent = "The page has called back.";
  document.getElementById("screen").append(heading);
});
</script>
</body>
</html>
)";

void append_probe_line(std::string_view event) {
    const char* path = std::getenv("ORVEK_STARTUP_PROBE");
    if (path == nullptr || path[0] != '/') return;
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string line = std::string(event) + " " + std::to_string(now) + "\n";
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

bool has_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

// A private folder under the XDG base folder named by `variable`.
std::string private_folder(const char* variable, const char* fallback_under_home) {
    const char* base = std::getenv(variable);
    std::filesystem::path folder;
    if (base != nullptr && base[0] == '/') {
        folder = base;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home != nullptr ? home : "/tmp") / fallback_under_home;
    }
    folder /= "orvek-webkit-anchor/webview";
    g_mkdir_with_parents(folder.c_str(), 0700);
    return folder.string();
}

void serve_page(WebKitURISchemeRequest* request, void*) {
    const char* asked = webkit_uri_scheme_request_get_path(request);
    const std::string_view path = asked != nullptr ? asked : "";
    if (path != "/index.html" && path != "/") {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(page.data(), page.size(), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()),
                                     "text/html");
    g_object_unref(stream);
}

gboolean on_first_draw(GtkWidget* view, cairo_t*, void*) {
    append_probe_line("screen");
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<void*>(&on_first_draw), nullptr);
    return FALSE;
}

void on_callback(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 WebKitWebView* view) {
    static bool called = false;
    if (!called) {
        called = true;
        append_probe_line("call");
        g_signal_connect_after(view, "draw", G_CALLBACK(&on_first_draw), nullptr);
    }
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "ok");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
}

}  // namespace

int main(int argc, char** argv) {
    append_probe_line("main");
    if (!has_render_node()) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    if (!gtk_init_check(&argc, &argv)) {
        g_printerr("orvek-webkit-anchor: cannot open the display\n");
        return 1;
    }

    const std::string data = private_folder("XDG_DATA_HOME", ".local/share");
    const std::string cache = private_folder("XDG_CACHE_HOME", ".cache");
    auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr));
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, scheme, &serve_page, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name,
                                                                           nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_modal_dialogs(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, "settings", settings,
                                              nullptr));
    g_object_unref(settings);
    const std::string signal = std::string("script-message-with-reply-received::") + handler_name;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(&on_callback), view);

    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, "Anchor");
    gtk_window_set_default_size(window, 1040, 700);
    GdkGeometry hints{};
    hints.min_width = 680;
    hints.min_height = 500;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);

    append_probe_line("view");
    webkit_web_view_load_uri(view, page_address);
    append_probe_line("launched");
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
    append_probe_line("shown");
    gtk_main();

    g_object_unref(content);
    g_object_unref(context);
    return 0;
}
