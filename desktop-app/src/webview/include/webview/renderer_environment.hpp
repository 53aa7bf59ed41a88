#pragma once

#include <chrono>
#include <filesystem>

namespace orvek::webview {

// Without a DRM render node (no GPU, as in a virtual machine or under a
// virtual X server) WebKit's DMA-BUF renderer has nothing to render with and
// only costs start-up time and memory; the shared-memory renderer is the one
// that works there. Call before anything starts a thread or the toolkit: it
// sets an environment variable, unless the person set it already.
void choose_web_renderer(const std::filesystem::path& dri_folder = "/dev/dri");

// Whether the folder holds a render node (a "renderD" entry).
bool has_render_node(const std::filesystem::path& dri_folder);

// How long to wait before starting the web process again after it died: half
// a second at first, twice as long after each restart that did not bring a
// page up, at most half a minute. A page that loads starts it over.
class RestartBackoff {
  public:
    static constexpr std::chrono::milliseconds first{500};
    static constexpr std::chrono::milliseconds longest{30000};

    // The wait before the next restart; each call doubles the one after.
    std::chrono::milliseconds next();
    // A page loaded: the next restart waits the shortest time again.
    void page_loaded() { wait_ = first; }

  private:
    std::chrono::milliseconds wait_ = first;
};

}  // namespace orvek::webview
