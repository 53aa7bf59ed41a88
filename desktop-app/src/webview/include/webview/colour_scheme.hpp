#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "webview/gobject_ptr.hpp"

typedef struct _GtkCssProvider GtkCssProvider;
typedef struct _GtkSettings GtkSettings;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace orvek::webview {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// A window's background in the desktop's light and dark colour scheme.
struct SchemeColours {
    Colour light;
    Colour dark;
};

// Whether the desktop asks for the dark scheme, from what the web view's
// `prefers-color-scheme` follows, in its order: the settings' dark
// preference; else a GTK_THEME variable, when set, that names a dark theme
// or variant ("Adwaita:dark", "Adwaita-dark"); else a theme whose name ends
// in "-dark".
bool dark_scheme(bool prefer_dark, std::optional<std::string_view> theme_variable,
                 std::string_view theme_name);
bool prefers_dark_scheme(GtkSettings* settings);

// Paints a window and its web view in the background of the desktop's
// scheme, from before the first load on and again whenever the scheme
// changes, so that no frame the page has not painted yet shows another
// colour than the page's own. Lives no longer than the window and the view.
class SchemeBackground {
  public:
    SchemeBackground(GtkWindow* window, WebKitWebView* view, SchemeColours colours);
    ~SchemeBackground();
    SchemeBackground(const SchemeBackground&) = delete;
    SchemeBackground& operator=(const SchemeBackground&) = delete;

  private:
    void apply();

    GtkWindow* window_;
    WebKitWebView* view_;
    SchemeColours colours_;
    GtkSettings* settings_;
    GObjectPtr<GtkCssProvider> style_;  // the window's background
};

}  // namespace orvek::webview
