#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvek::webview {

// A grant of page commands: which commands, to which windows (by label glob)
// and whether only the program's own local pages may call them.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;   // label globs ("*" and "?")
    std::vector<std::string> commands;  // exact command names
    bool local_pages_only = true;
};

// A label glob: "*" matches any run of characters, "?" any one character.
bool glob_matches(std::string_view glob, std::string_view text);

// Passes when some capability grants `command` to the window `window_label`
// for a page that is (or is not) on the local origin; otherwise the refusal
// as the plain text the page receives.
std::expected<void, std::string> check_command_permission(std::span<const Capability> capabilities,
                                                          std::string_view command,
                                                          std::string_view window_label,
                                                          bool page_is_local);

}  // namespace orvek::webview
