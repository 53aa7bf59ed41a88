#pragma once

#include <string>
#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace orvek::webview {

// For the start-up benchmark only (scripts/bench-startup). When
// ORVEK_STARTUP_PROBE names a file by its absolute path, each noted event
// appends the line "<event> <wall-clock nanoseconds since the epoch>" to it.
// Without the variable nothing is written.
void note_startup_event(std::string_view event);

// When ORVEK_STARTUP_PROBE is set, with ORVEK_STARTUP_PAINT or
// ORVEK_STARTUP_SCREEN (or both) naming a CSS selector, the top frame of the
// pages matching `page_pattern` gets a watcher that reports, in the
// animation frame that first paints it, the first element matching each
// selector; the first draw of `view` after that report is noted as "paint"
// or "screen". Without the variables the view is left untouched: no script,
// no message handler, no draw handler.
void watch_first_screen(WebKitUserContentManager* content, WebKitWebView* view,
                        const std::string& page_pattern);

}  // namespace orvek::webview
