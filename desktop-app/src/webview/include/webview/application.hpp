#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webview/asset_table.hpp"
#include "webview/command_bridge.hpp"
#include "webview/command_permission.hpp"
#include "webview/local_origin.hpp"
#include "webview/main_thread.hpp"
#include "webview/tray.hpp"
#include "webview/window.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orvek::webview {

struct AppIdentity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

// Everything the layer needs to build the application; built by the
// program, read-only afterwards.
struct AppConfig {
    AppIdentity identity;
    std::vector<WindowSettings> windows;
    LocalOrigin origin;
    ServePolicy serve;                          // the security policy sent with every page
    std::vector<std::string> refusing_schemes;  // endpoints named in the policy that never connect
    std::vector<Capability> capabilities;
    AssetTable assets;
    std::vector<std::span<const unsigned char>> window_icons;  // PNG pictures, any sizes
    // Name of the page global of the command bridge, and of its message handler.
    std::string bridge_global = "__BRIDGE__";
    std::string bridge_handler = "bridge";
    // Web data and cache folders (made owner-only); empty keeps web data in
    // memory only.
    std::filesystem::path data_folder;
    std::filesystem::path cache_folder;
    // Lets a WebDriver session drive the windows (tests only).
    bool automation = false;
};

class App;
using AppHandle = std::shared_ptr<App>;

// One command call of a page, already admitted by the capability check.
struct CommandCall {
    std::string command;
    nlohmann::json args;  // an object
    std::string window_label;
    CommandReply reply;
};

// Returns true when it took the call (and so its reply); false leaves the
// call to the layer, which refuses it with a plain-text error.
using CommandHandler = std::function<bool(const AppHandle&, CommandCall&)>;
using WindowEventHandler = std::function<void(const AppHandle&, Window&, WindowEvent&)>;
using SetupStep = std::function<std::expected<void, std::string>(const AppHandle&)>;

// The handlers are kept by the application until it ends, after its windows
// and tray icons are gone: what they hold outlives every window.
class ApplicationBuilder {
  public:
    ApplicationBuilder() = default;

    void on_command(CommandHandler handler) { command_handler_ = std::move(handler); }
    void on_window_event(WindowEventHandler handler) {
        window_handlers_.push_back(std::move(handler));
    }
    void setup(SetupStep step) { setup_ = std::move(step); }

    // Opens the display and makes the web context; the calling thread becomes
    // the main thread. Windows marked for start-up are created by `run`.
    std::expected<AppHandle, std::string> build(AppConfig config);

  private:
    CommandHandler command_handler_;
    std::vector<WindowEventHandler> window_handlers_;
    SetupStep setup_;
};

class App : public std::enable_shared_from_this<App> {
  public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Main thread: runs the set-up step, then the event loop until `exit`.
    // Returns the exit code. Afterwards posting fails.
    int run();
    // The two ends of `run`, for callers that turn the loop themselves:
    // `start` creates the windows the configuration creates by itself and
    // queues the set-up step; `finish` makes later posts fail.
    std::expected<void, std::string> start();
    void finish();
    // The exit code asked for so far (0 until `exit`).
    int exit_code() const { return exit_code_.load(); }
    bool exit_requested() const { return exit_requested_.load(); }

    // Any thread. Asks the loop to end with `code`; when the loop can no
    // longer take the request, the process ends at once with that code.
    void exit(int code);
    bool post(MainThread::Closure closure) { return main_->post(std::move(closure)); }
    bool on_main_thread() const { return main_->is_current(); }
    const std::shared_ptr<MainThread>& main_thread() const { return main_; }
    const AppConfig& config() const { return config_; }

    // Main thread only.
    Window* window(std::string_view label) const;
    TrayIcon* tray(std::string_view id) const;
    std::expected<Window*, std::string> create_window(const WindowSettings& settings,
                                                      WindowOptions options);
    std::expected<TrayIcon*, std::string> create_tray(TraySettings settings);
    // The address of a page of the local origin ("orvek://app/index.html").
    std::string local_url(std::string_view page) const;

  private:
    friend class ApplicationBuilder;
    friend class WebWindow;
    App() = default;

    void deliver_command(const std::string& window_label, WebKitWebView* view,
                         std::string message_text, CommandReply reply);
    void window_event(Window& window, WindowEvent& event);
    void forget_window(const std::string& label);

    AppConfig config_;
    std::shared_ptr<MainThread> main_;
    CommandHandler command_handler_;
    std::vector<WindowEventHandler> window_handlers_;
    SetupStep setup_;
    WebKitWebContext* context_ = nullptr;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
    std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> trays_;
    std::atomic<int> exit_code_{0};
    std::atomic<bool> exit_requested_{false};
};

}  // namespace orvek::webview
