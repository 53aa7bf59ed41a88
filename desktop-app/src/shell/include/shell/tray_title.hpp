#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge_services.hpp"
#include "webview/application.hpp"

namespace orvek {

// The tray title for n unread items: none for 0, " n" up to 99, " 99+" above.
std::optional<std::string> tray_title_text(std::uint32_t unread);

// The two languages of the page, as the tray speaks them.
enum class TrayLanguage { english, chinese };

// The language of a locale name such as "zh_CN.UTF-8" or "en_GB": Chinese for
// any Chinese locale, English for every other one, "C" and "POSIX" included
// (the page's own rule for the browser's language).
TrayLanguage tray_language_of(std::string_view locale_name);

// The language of the program's locale, read as the web view reads it (the
// character-type category, which the process takes from LC_ALL, LC_CTYPE or
// LANG): the page starts in this language, so the tray speaks as the page
// does until the person chooses another language there, a choice that stays
// inside the page.
TrayLanguage system_tray_language();

// The tray tooltip: "ORVEK" with nothing unread, else "ORVEK · 7 unread" (in
// Chinese "ORVEK · 7 条未读"), capped at "99+" like the title.
std::string tray_tooltip_text(std::uint32_t unread, TrayLanguage language);

// Sets the tray icon's title and tooltip from the bridge's unread cache. Runs
// on any thread: the count is read where it is called, the tray is changed on
// the main thread; a missing tray icon or a failure changes nothing.
void update_tray_title(const BridgeServices& bridge, const webview::AppHandle& app);

}  // namespace orvek
