#pragma once

#include <string_view>

namespace orvek {

// The tray icon and its menu, found again by these ids.
inline constexpr std::string_view tray_icon_id = "orvek";
inline constexpr std::string_view tray_tooltip = "ORVEK";
inline constexpr std::string_view show_item_id = "show";
inline constexpr std::string_view show_item_text = "Open ORVEK";
inline constexpr std::string_view quit_item_id = "quit";
inline constexpr std::string_view quit_item_text = "Quit ORVEK";
inline constexpr std::string_view quit_accelerator = "CmdOrCtrl+Q";

}  // namespace orvek
