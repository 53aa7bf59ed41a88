/*
 * Turns off WebKit's DMA-BUF renderer where no render node is found, and spaces out restarts with
 * growing waits.
 */
#include "webview/renderer_environment.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

namespace orvek::webview {

// Looks for names such as renderD128; a folder that cannot be opened counts as having none.
bool has_render_node(const std::filesystem::path& dri_folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(dri_folder, error);
    if (error) return false;
    for (const auto& entry : entries) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

void choose_web_renderer(const std::filesystem::path& dri_folder) {
    // The final 0 keeps a value already in the environment.
    if (!has_render_node(dri_folder)) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

// Returns the current wait and doubles the next up to longest: from 1 s with a limit of 5 s, the
// waits are 1, 2, 4, 5, 5.
std::chrono::milliseconds RestartBackoff::next() {
    const auto wait = wait_;
    wait_ = std::min(wait_ * 2, longest);
    return wait;
}

}  // namespace orvek::webview
