#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "webview/colour_scheme.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace orvek::webview {

struct Size {
    int width = 0;
    int height = 0;
};

// One window entry of the application's configuration.
struct WindowSettings {
    std::string label;
    std::string title;
    std::string entry_page = "index.html";  // on the local origin
    Size size{800, 600};
    std::optional<Size> min_size;
    bool create_at_startup = true;
    bool visible = true;
    bool resizable = true;
    // The window's and its web view's background until the page paints,
    // by the desktop's colour scheme; none keeps the toolkit's.
    std::optional<SchemeColours> background;
};

// What a page asked for when it tried to open another window.
struct NewWindowRequest {
    std::string url;
    bool user_gesture = false;
};

struct WindowOptions {
    // Asked before every navigation of the window's web view; true lets the
    // address load. Without a filter everything loads.
    std::function<bool(std::string_view url)> navigation_filter;
    // Told of every request of the page to open a window. This layer never
    // opens one: the request is refused whatever the handler does.
    std::function<void(const NewWindowRequest&)> new_window_handler;
};

struct WindowEvent {
    enum class Kind { close_requested, focused, unfocused, destroyed };
    Kind kind;
    bool close_prevented = false;
    void prevent_close() { close_prevented = true; }
};

// A top-level window holding one web view. Main thread only; every call
// answers or fails at once and never waits for the page.
class Window {
  public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_minimised() const = 0;
    // The address the web view shows (or is loading), if any.
    virtual std::optional<std::string> current_url() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void unminimise() = 0;
    virtual void focus() = 0;
    virtual std::expected<void, std::string> navigate(const std::string& url) = 0;

    virtual GtkWindow* gtk_window() const = 0;
    virtual WebKitWebView* web_view() const = 0;
};

}  // namespace orvek::webview
