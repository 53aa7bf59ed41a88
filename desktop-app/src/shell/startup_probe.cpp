/*
 * Lets only the first call through: the atomic exchange picks one winner among concurrent callers.
 */
#include "shell/startup_probe.hpp"

#include <atomic>

#include "webview/startup_probe.hpp"

namespace orvek {

void note_desktop_call() {
    static std::atomic<bool> noted{false};
    if (noted.exchange(true)) return;
    webview::note_startup_event("call");
}

}  // namespace orvek
