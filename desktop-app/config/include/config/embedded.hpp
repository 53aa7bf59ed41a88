#pragma once

#include "webview/asset_table.hpp"

namespace orvek {

// The front-end build output, generated at build time from dist/.
webview::AssetTable embedded_assets();

// The program icon at 16, 32, 48, 64, 128 and 256 pixels, generated at build
// time from desktop-app/icons/ ("/orvek-32.png" ...).
webview::AssetTable embedded_icons();

}  // namespace orvek
