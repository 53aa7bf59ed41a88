#pragma once

// A programming error the bridge cannot recover from: the message goes to
// standard error and the process stops.

#include <string_view>

namespace orvek {

[[noreturn]] void panic(std::string_view message) noexcept;

}  // namespace orvek
