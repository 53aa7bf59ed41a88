#include "webview/colour_scheme.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace orvek::webview {
namespace {

// The settings the web view's scheme follows; a change of either may turn it.
constexpr const char* kSchemeSignals[] = {"notify::gtk-application-prefer-dark-theme",
                                          "notify::gtk-theme-name"};

}  // namespace

bool dark_scheme(bool prefer_dark, std::optional<std::string_view> theme_variable,
                 std::string_view theme_name) {
    if (prefer_dark) return true;
    if (theme_variable)
        return theme_variable->ends_with(":dark") || theme_variable->ends_with("-dark");
    return theme_name.ends_with("-dark");
}

bool prefers_dark_scheme(GtkSettings* settings) {
    gboolean prefer_dark = FALSE;
    char* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    GCharPtr name(theme_name);
    const char* variable = g_getenv("GTK_THEME");
    return dark_scheme(
        prefer_dark != FALSE,
        variable != nullptr ? std::optional<std::string_view>(variable) : std::nullopt,
        name ? name.get() : "");
}

SchemeBackground::SchemeBackground(GtkWindow* window, WebKitWebView* view, SchemeColours colours)
    : window_(window),
      view_(view),
      colours_(colours),
      settings_(gtk_widget_get_settings(GTK_WIDGET(window))),
      style_(GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new())) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                   GTK_STYLE_PROVIDER(style_.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    for (const char* signal : kSchemeSignals) {
        g_signal_connect_swapped(settings_, signal,
                                 G_CALLBACK(+[](SchemeBackground* self) { self->apply(); }), this);
    }
    g_signal_connect_swapped(window_, "realize",
                             G_CALLBACK(+[](SchemeBackground* self) { self->apply(); }), this);
    apply();
}

SchemeBackground::~SchemeBackground() {
    g_signal_handlers_disconnect_by_data(settings_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
}

void SchemeBackground::apply() {
    const Colour colour = prefers_dark_scheme(settings_) ? colours_.dark : colours_.light;
    // The web view fills with it wherever the page has painted nothing yet:
    // before the first paint, and between two documents.
    const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &rgba);
    // The window shows it from its mapping until the view first draws.
    char css[64];
    std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", colour.red,
                  colour.green, colour.blue);
    gtk_css_provider_load_from_data(style_.get(), css, -1, nullptr);
    // The window system fills the window with it when the window maps,
    // before the toolkit has drawn anything; without it the first frames
    // show whatever lay behind the window (black on a bare X server).
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_)); native != nullptr) {
        // The only way to set that fill; deprecated for drawing, which it is not used for.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_set_background_rgba(native, &rgba);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
}

}  // namespace orvek::webview
