/*
 * Parses dotted version text by cutting one part at a time off the front; a single bad part makes
 * the whole result empty.
 */
#include "client/daemon_version.hpp"

#include <array>
#include <limits>

namespace orvek {
namespace {

std::optional<std::uint32_t> parse_part(std::string_view part) {
    // Only one sign is dropped: "+7" reads as 7, while "++7" fails at the second plus and "+"
    // alone is empty.
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Leading zeros never raise the value, so checking on every digit
        // keeps the sum far from overflowing 64 bits.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<DaemonVersion> parse_daemon_version(std::string_view text) {
    std::array<std::uint32_t, 3> parts{};
    std::size_t index = 0;
    while (true) {
        const auto dot = text.find('.');
        // Also catches a trailing dot: "1.2.3." comes round again with index 3 and empty text.
        if (index == parts.size()) return std::nullopt;  // a fourth part
        const auto part = parse_part(text.substr(0, dot));
        if (!part) return std::nullopt;
        parts[index++] = *part;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    // Too few parts: "1.2" ends the loop with index 2.
    if (index != parts.size()) return std::nullopt;
    return DaemonVersion{parts[0], parts[1], parts[2]};
}

}  // namespace orvek
