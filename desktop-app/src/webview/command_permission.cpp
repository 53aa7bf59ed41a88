/*
 * Decides whether a page command may run in a given window. A single capability must fit the
 * command, the page's origin and the window label together; partial matches from different
 * capabilities do not add up.
 */
#include "webview/command_permission.hpp"

#include <algorithm>

namespace orvek::webview {

bool glob_matches(std::string_view glob, std::string_view text) {
    // Iterative matching with one backtrack point for the last "*".
    std::size_t g = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (g < glob.size() && (glob[g] == '?' || glob[g] == text[t])) {
            ++g;
            ++t;
        } else if (g < glob.size() && glob[g] == '*') {
            star = g++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // Lets the last star take one more character and retries behind it. With "a*c" and
            // "abcc", the first "c" matches too early, so the star grows to "bc" and the final "c"
            // fits.
            g = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
}

std::expected<void, std::string> check_command_permission(std::span<const Capability> capabilities,
                                                          std::string_view command,
                                                          std::string_view window_label,
                                                          bool page_is_local) {
    // Tells apart a command that no capability names from one that is named but does not fit this
    // window or page.
    bool known = false;
    for (const Capability& capability : capabilities) {
        if (std::ranges::find(capability.commands, command) == capability.commands.end()) continue;
        known = true;
        if (capability.local_pages_only && !page_is_local) continue;
        bool window_ok = std::ranges::any_of(capability.windows, [&](const std::string& glob) {
            return glob_matches(glob, window_label);
        });
        if (window_ok) return {};
    }
    if (!known) return std::unexpected("command " + std::string(command) + " not allowed");
    return std::unexpected("command " + std::string(command) +
                           " not allowed for this window or page");
}

}  // namespace orvek::webview
