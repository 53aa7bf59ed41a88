#include "main/unread_watcher.hpp"

namespace orvek {

// The watcher's periodic checks come with the gate's reload of stale pages;
// until then there is nothing for it to do and no task is started.
void start_unread_watcher(const webview::AppHandle&) {}

}  // namespace orvek
