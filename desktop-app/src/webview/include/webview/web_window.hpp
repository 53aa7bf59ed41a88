#pragma once

#include <memory>
#include <string>

#include "webview/window.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orvek::webview {

class App;

// The window of this layer: a GTK top-level window around one WebKit view,
// with the command bridge, the navigation filter, the refusal of new
// windows, permission requests and downloads, and the reload after a crash of
// the web process.
std::unique_ptr<Window> make_web_window(App& app, WebKitWebContext* context,
                                        const WindowSettings& settings, WindowOptions options);

}  // namespace orvek::webview
