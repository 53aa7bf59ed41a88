#include "webview/colour_scheme.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace orvek::webview {
namespace {

// The desktop settings the web view's `prefers-color-scheme` follows, and
// what the page's media query answered with each (looked at once in a bare
// web view): the window's background must agree with it.
struct SchemeCase {
    bool prefer_dark;
    std::optional<std::string_view> theme_variable;  // GTK_THEME
    std::string_view theme_name;                     // gtk-theme-name
    bool dark;
};

TEST(ColourScheme, DarkExactlyWhenTheWebViewsMediaQueryIs) {
    const SchemeCase cases[] = {
        {false, std::nullopt, "Adwaita", false},
        {false, "Adwaita:dark", "Adwaita", true},
        {false, "Adwaita-dark", "Adwaita", true},
        {false, "Adwaita", "Adwaita", false},
        {false, "Adwaita:Dark", "Adwaita", false},
        {true, std::nullopt, "Adwaita", true},
        {true, "Adwaita", "Adwaita", true},
        {false, std::nullopt, "Adwaita-dark", true},
        // A GTK_THEME variable, even an empty one, decides over the theme name.
        {false, "Adwaita", "Adwaita-dark", false},
        {false, "", "Adwaita-dark", false},
        {false, "HighContrastInverse", "HighContrast", false},
    };
    for (const SchemeCase& entry : cases) {
        EXPECT_EQ(dark_scheme(entry.prefer_dark, entry.theme_variable, entry.theme_name),
                  entry.dark)
            << entry.prefer_dark << " " << entry.theme_variable.value_or("(unset)") << " "
            << entry.theme_name;
    }
}

}  // namespace
}  // namespace orvek::webview
