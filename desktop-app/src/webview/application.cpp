#include "webview/application.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <mutex>

#include "webview/gobject_ptr.hpp"
#include "webview/png_image.hpp"
#include "webview/private_folder.hpp"
#include "webview/web_window.hpp"

namespace orvek::webview {
namespace {

GObjectPtr<WebKitWebsiteDataManager> make_data_manager(const AppConfig& config) {
    if (config.automation || config.data_folder.empty() || config.cache_folder.empty()) {
        return GObjectPtr<WebKitWebsiteDataManager>::adopt(
            webkit_website_data_manager_new_ephemeral());
    }
    auto data = prepare_private_folder(config.data_folder);
    auto cache = data ? prepare_private_folder(config.cache_folder) : data;
    if (!data || !cache) {
        // The page keeps working; only what it stores does not outlive the run.
        std::fprintf(stderr, "%s: web data kept in memory: %s\n",
                     config.identity.product_name.c_str(),
                     (!data ? data.error() : cache.error()).c_str());
        return GObjectPtr<WebKitWebsiteDataManager>::adopt(
            webkit_website_data_manager_new_ephemeral());
    }
    return GObjectPtr<WebKitWebsiteDataManager>::adopt(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", config.data_folder.c_str(),
        "base-cache-directory", config.cache_folder.c_str(), nullptr)));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, void*) {
    webkit_download_cancel(download);
}

// A WebDriver session drives the first window of the configuration.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, void* data) {
    const App& app = *static_cast<App*>(data);
    if (app.config().windows.empty()) return nullptr;
    Window* window = app.window(app.config().windows.front().label);
    return window != nullptr ? window->web_view() : nullptr;
}

}  // namespace

std::expected<AppHandle, std::string> ApplicationBuilder::build(AppConfig config) {
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
    static std::once_flag named;
    std::call_once(named, [&] { g_set_application_name(config.identity.product_name.c_str()); });

    std::shared_ptr<App> app(new App());
    app->main_ = MainThread::create_on_this_thread();
    app->command_handler_ = std::move(command_handler_);
    app->window_handlers_ = std::move(window_handlers_);
    app->setup_ = std::move(setup_);
    app->config_ = std::move(config);

    GList* icons = nullptr;
    for (auto png : app->config_.window_icons) {
        auto picture = decode_png(png);
        // A picture that cannot be decoded leaves windows without that icon.
        if (picture) icons = g_list_append(icons, g_object_ref(picture->get()));
    }
    if (icons != nullptr) {
        gtk_window_set_default_icon_list(icons);
        g_list_free_full(icons, g_object_unref);
    }

    auto data_manager = make_data_manager(app->config_);
    app->context_ = webkit_web_context_new_with_website_data_manager(data_manager.get());
    webkit_web_context_set_cache_model(app->context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_local_origin(app->context_, app->config_.origin, app->config_.assets,
                          app->config_.serve);
    for (const std::string& scheme : app->config_.refusing_schemes)
        register_refusing_scheme(app->context_, scheme);
    g_signal_connect(app->context_, "download-started", G_CALLBACK(on_download_started), nullptr);
    if (app->config_.automation) {
        webkit_web_context_set_automation_allowed(app->context_, TRUE);
        g_signal_connect(
            app->context_, "automation-started",
            G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, App* self) {
                WebKitApplicationInfo* info = webkit_application_info_new();
                webkit_application_info_set_name(info,
                                                 self->config().identity.product_name.c_str());
                webkit_automation_session_set_application_info(session, info);
                webkit_application_info_unref(info);
                g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view),
                                 self);
            }),
            app.get());
    }
    return app;
}

App::~App() {
    trays_.clear();
    windows_.clear();
    if (context_ != nullptr) {
        g_signal_handlers_disconnect_by_data(context_, this);
        g_object_unref(context_);
    }
}

std::expected<void, std::string> App::start() {
    // Windows the configuration creates by itself come first, then the
    // program's set-up step, once the loop turns.
    for (const WindowSettings& settings : config_.windows) {
        if (settings.create_at_startup) {
            if (auto made = create_window(settings, {}); !made)
                return std::unexpected(made.error());
        }
    }
    std::weak_ptr<App> weak = weak_from_this();
    main_->post([weak] {
        auto self = weak.lock();
        if (!self || !self->setup_) return;
        if (auto done = self->setup_(self); !done) {
            std::fprintf(stderr, "%s: start-up failed: %s\n",
                         self->config_.identity.product_name.c_str(), done.error().c_str());
            self->exit(1);
        }
    });
    return {};
}

void App::finish() { main_->close(); }

int App::run() {
    if (auto started = start(); !started) {
        std::fprintf(stderr, "%s: start-up failed: %s\n", config_.identity.product_name.c_str(),
                     started.error().c_str());
        finish();
        return 1;
    }
    gtk_main();
    finish();
    return exit_code_.load();
}

void App::exit(int code) {
    std::weak_ptr<App> weak = weak_from_this();
    bool taken = main_->post([weak, code] {
        if (auto self = weak.lock()) {
            self->exit_code_ = code;
            self->exit_requested_ = true;
        }
        if (gtk_main_level() > 0) gtk_main_quit();
    });
    if (!taken) {
        std::fflush(nullptr);
        ::_exit(code);
    }
}

Window* App::window(std::string_view label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

TrayIcon* App::tray(std::string_view id) const {
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second.get();
}

std::expected<Window*, std::string> App::create_window(const WindowSettings& settings,
                                                       WindowOptions options) {
    if (settings.label.empty()) return std::unexpected("a window needs a label");
    if (windows_.contains(settings.label))
        return std::unexpected("a window labelled " + settings.label + " exists");
    auto window = make_web_window(*this, context_, settings, std::move(options));
    Window* raw = window.get();
    windows_.emplace(settings.label, std::move(window));
    return raw;
}

std::expected<TrayIcon*, std::string> App::create_tray(TraySettings settings) {
    if (trays_.contains(settings.id))
        return std::unexpected("a tray icon with id " + settings.id + " exists");
    auto tray = build_tray_icon(std::move(settings));
    if (!tray) return std::unexpected(tray.error());
    TrayIcon* raw = tray->get();
    trays_.emplace(raw->id(), std::move(*tray));
    return raw;
}

std::string App::local_url(std::string_view page) const {
    std::string url = config_.origin.root_url();
    while (!page.empty() && page.front() == '/') page.remove_prefix(1);
    url += page;
    return url;
}

void App::deliver_command(const std::string& window_label, WebKitWebView* view,
                          std::string message_text, CommandReply reply) {
    auto message = read_command_message(message_text);
    if (!message) {
        reply.reject_text(message.error());
        return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    bool local = uri != nullptr && config_.origin.contains(uri);
    if (auto allowed =
            check_command_permission(config_.capabilities, message->command, window_label, local);
        !allowed) {
        reply.reject_text(allowed.error());
        return;
    }
    CommandCall call{std::move(message->command), std::move(message->args), window_label,
                     std::move(reply)};
    bool handled = command_handler_ && command_handler_(shared_from_this(), call);
    if (!handled) call.reply.reject_text("command " + call.command + " not found");
}

void App::window_event(Window& window, WindowEvent& event) {
    auto self = shared_from_this();
    for (auto& handler : window_handlers_) handler(self, window, event);
}

void App::forget_window(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    // The window object is inside its own destroy handler: free it later.
    Window* raw = it->second.release();
    windows_.erase(it);
    main_->post([raw] { delete raw; });
}

}  // namespace orvek::webview
