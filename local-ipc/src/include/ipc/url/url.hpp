#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/url/host.hpp"

namespace orvek::url {

// A URL record of the URL Standard. Text members hold ASCII after parsing
// (everything else is percent-encoded), except a domain never needs it.
struct Url {
    std::string scheme;  // lower case, without ":"
    std::string username;
    std::string password;
    std::optional<Host> host;
    std::optional<std::uint16_t> port;  // none also when it is the scheme's default
    bool has_opaque_path = false;
    std::string opaque_path;                 // when has_opaque_path ("mailto:x" has "x")
    std::vector<std::string> path_segments;  // otherwise
    std::optional<std::string> query;        // without "?"
    std::optional<std::string> fragment;     // without "#"

    bool is_special() const;
    bool has_credentials() const { return !username.empty() || !password.empty(); }

    // The URL serializer; what a browser reports as href.
    std::string href() const;
    // The path as one text: the opaque path, or "/" before every segment.
    std::string pathname() const;
    // The serialized host, empty when there is none.
    std::string hostname() const;

    friend bool operator==(const Url&, const Url&) = default;
};

// The basic URL parser of the URL Standard (no state override), for UTF-8
// input; a malformed byte counts as U+FFFD. A relative input needs `base`.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> parse(std::string_view input, std::string_view base);

// The default port of a special scheme, if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace orvek::url
