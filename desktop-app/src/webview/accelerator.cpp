#include "webview/accelerator.hpp"

#include <gdk/gdk.h>

#include <string>

namespace orvek::webview {

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator out;
    bool have_key = false;
    while (!text.empty()) {
        auto plus = text.find('+');
        std::string part(text.substr(0, plus));
        text = plus == std::string_view::npos ? std::string_view() : text.substr(plus + 1);
        if (plus != std::string_view::npos && text.empty()) return std::nullopt;  // trailing "+"
        if (have_key || part.empty()) return std::nullopt;  // the key comes last
        std::string lower(part);
        for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
        if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" ||
            lower == "control") {
            out.modifiers |= GDK_CONTROL_MASK;
        } else if (lower == "shift") {
            out.modifiers |= GDK_SHIFT_MASK;
        } else if (lower == "alt" || lower == "option") {
            out.modifiers |= GDK_MOD1_MASK;
        } else if (lower == "super" || lower == "meta") {
            out.modifiers |= GDK_SUPER_MASK;
        } else {
            unsigned key = part.size() == 1 ? gdk_unicode_to_keyval(g_ascii_tolower(part[0]))
                                            : gdk_keyval_from_name(part.c_str());
            if (key == GDK_KEY_VoidSymbol || key == 0 || (key & 0x01000000) != 0)
                return std::nullopt;
            out.key = key;
            have_key = true;
        }
    }
    if (!have_key) return std::nullopt;
    return out;
}

}  // namespace orvek::webview
