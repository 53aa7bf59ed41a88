#pragma once

#include "webview/application.hpp"

namespace orvek {

// Starts the background unread watcher as a detached task on the
// asynchronous runtime.
void start_unread_watcher(const webview::AppHandle& app);

}  // namespace orvek
