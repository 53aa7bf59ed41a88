#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvek::url {

enum class HostKind {
    domain,  // an ASCII domain after UTS #46 processing, such as "localhost"
    ipv4,
    ipv6,
    opaque,  // the host of a non-special URL, kept percent-encoded as written
    empty,   // the empty host, as in "file:///x"
};

using Ipv6Address = std::array<std::uint16_t, 8>;

struct Host {
    HostKind kind = HostKind::empty;
    std::string text;  // the domain or the opaque host
    std::uint32_t ipv4 = 0;
    Ipv6Address ipv6{};

    // The host serializer: dotted decimal, bracketed compressed IPv6, or the
    // text itself.
    std::string serialize() const;

    friend bool operator==(const Host&, const Host&) = default;
};

// The host parser of the URL Standard. `is_opaque` is true for the hosts of
// non-special schemes. `input` is UTF-8; a malformed byte counts as U+FFFD.
std::optional<Host> parse_host(std::string_view input, bool is_opaque = false);
std::optional<Host> parse_host(std::u32string_view input, bool is_opaque);

std::optional<Ipv6Address> parse_ipv6(std::u32string_view input);
std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const Ipv6Address& address);

// The loopback hosts that may be reached over plain http: the domain
// "localhost" exactly, an IPv4 address whose first octet is 127, or the IPv6
// address ::1 (not its IPv4-mapped forms).
bool is_loopback_host(const Host& host);

}  // namespace orvek::url
