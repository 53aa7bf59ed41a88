#pragma once

// A programming error the bridge cannot recover from: the message goes to
// standard error and the process stops.

#include <string_view>

namespace orvek {

[[noreturn]] void panic(std::string_view message) noexcept;

// What a call panics with when routing reaches the table of signed-in
// operations with one of the operations that are answered before it.
inline constexpr std::string_view kUnreachableSessionOperations =
    "internal error: entered unreachable code: session operations were handled above";

}  // namespace orvek
