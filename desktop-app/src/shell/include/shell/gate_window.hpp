#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>

#include "webview/application.hpp"

namespace orvek {

// The main window as the reopen gate uses it, on the main thread. A question
// that cannot be answered gives none; an action that fails gives false. The
// gate's decisions are written against this so that they can be tested
// without a display.
class GateWindow {
  public:
    virtual ~GateWindow() = default;
    virtual std::optional<bool> is_visible() = 0;
    virtual std::optional<bool> is_minimised() = 0;
    virtual std::optional<std::string> current_url() = 0;
    virtual bool unminimise() = 0;
    virtual bool show() = 0;
    virtual bool hide() = 0;
    virtual bool focus() = 0;
    virtual bool navigate(const std::string& address) = 0;
};

// A window of the web-view layer seen through `GateWindow`. Main thread
// only: the layer's window calls answer at once there.
class LayerGateWindow final : public GateWindow {
  public:
    explicit LayerGateWindow(webview::Window& window) : window_(window) {}

    std::optional<bool> is_visible() override { return window_.is_visible(); }
    std::optional<bool> is_minimised() override { return window_.is_minimised(); }
    std::optional<std::string> current_url() override { return window_.current_url(); }
    bool unminimise() override;
    bool show() override;
    bool hide() override;
    bool focus() override;
    bool navigate(const std::string& address) override;

  private:
    webview::Window& window_;
};

// What the unread watcher learns of the main window in one look: whether it
// exists, and its answers to the two questions (none when a question could
// not be answered, also when the event loop is gone).
struct MainWindowLook {
    bool exists = false;
    std::optional<bool> visible;
    std::optional<bool> minimised;
};

// Looks at the main window from any thread but the main thread: the
// questions are carried to the main thread and the answer comes back to the
// awaiting task. Never blocks a thread while it waits. When the application
// or its event loop is gone, so is the window.
boost::asio::awaitable<MainWindowLook> look_at_main_window(std::weak_ptr<webview::App> app);

// The same look taken directly; main thread only.
MainWindowLook look_at_main_window_now(webview::App& app);

}  // namespace orvek
