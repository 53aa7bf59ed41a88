#pragma once

#include <chrono>
#include <string_view>

namespace orvek {

// The desktop's "open this link" helper, found on PATH.
inline constexpr const char* browser_opener_program = "xdg-open";

// Asks the user's default browser to open an http or https link without user
// name or password. What is opened is the URL parser's serialisation, never
// the caller's text, and a text holding a control character, a space or a
// backslash is refused outright rather than silently cleaned up. The opener
// runs without a shell, with its standard streams on /dev/null.
//
// Some openers run the browser in the foreground for its whole life, so the
// opener's exit is awaited only for `wait_for_exit`: an exit with status 0
// within it is success, any other exit within it failure, and an opener
// still running then counts as a browser that started. Such an opener is
// reaped in the background when it ends, never left behind as a zombie.
inline constexpr std::chrono::milliseconds kOpenerExitWait{2000};
bool open_in_browser(std::string_view link,
                     std::chrono::milliseconds wait_for_exit = kOpenerExitWait);

}  // namespace orvek
