#pragma once

// The local runtime's version as it announces it in its identity answer.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvek {

// major.minor.patch, compared in that order.
struct DaemonVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;

    friend auto operator<=>(const DaemonVersion&, const DaemonVersion&) = default;
};

// The oldest runtime this program talks to at all, and the oldest one that
// can count unread messages.
inline constexpr DaemonVersion kMinimumDaemonVersion{0, 1, 37};
inline constexpr DaemonVersion kMinimumUnreadDaemonVersion{0, 1, 40};

// Reads "major.minor.patch": exactly three parts separated by dots, each a
// decimal number of at least one digit with an optional leading "+" that
// fits in 32 bits unsigned (leading zeros allowed). Anything else is none.
std::optional<DaemonVersion> parse_daemon_version(std::string_view text);

}  // namespace orvek
