#pragma once

#include <string_view>

namespace orvek {

// The desktop's "open this link" helper, found on PATH.
inline constexpr const char* browser_opener_program = "xdg-open";

// Asks the user's default browser to open an http or https link without user
// name or password. What is opened is the URL parser's serialisation, never
// the caller's text, and a text holding a control character, a space or a
// backslash is refused outright rather than silently cleaned up. The opener
// runs without a shell, with its standard streams on /dev/null; true only when
// it exits with status 0. Blocks until the opener exits.
bool open_in_browser(std::string_view link);

}  // namespace orvek
