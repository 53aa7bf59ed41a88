#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/bridge_services.hpp"
#include "webview/application.hpp"

namespace orvek {

// The tray title for n unread items: none for 0, " n" up to 99, " 99+" above.
std::optional<std::string> tray_title_text(std::uint32_t unread);

// Sets the tray icon's title from the bridge's unread cache. Runs on any
// thread: the count is read where it is called, the title is set on the main
// thread; a missing tray icon or a failure changes nothing.
void update_tray_title(const BridgeServices& bridge, const webview::AppHandle& app);

}  // namespace orvek
