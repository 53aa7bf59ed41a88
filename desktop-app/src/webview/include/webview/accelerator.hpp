#pragma once

#include <optional>
#include <string_view>

namespace orvek::webview {

// A key combination such as "CmdOrCtrl+Q": modifiers and one key, joined by
// "+". On this platform "CmdOrCtrl" and "CommandOrControl" mean Control.
struct Accelerator {
    unsigned key = 0;        // a GDK key value
    unsigned modifiers = 0;  // GdkModifierType bits
};

std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace orvek::webview
