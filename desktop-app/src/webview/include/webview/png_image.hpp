#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <expected>
#include <span>
#include <string>

#include "webview/gobject_ptr.hpp"

namespace orvek::webview {

// Decodes PNG bytes into a picture the window system can show.
std::expected<GObjectPtr<GdkPixbuf>, std::string> decode_png(std::span<const unsigned char> bytes);

}  // namespace orvek::webview
