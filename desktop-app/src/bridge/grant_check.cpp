/*
 * Decides whether a sign-in grant may be shown to the person and opened in a browser.
 * `check_grant` parses the address, then tests the codes, the address and the timing; the first
 * rule that fails ends it with no value. On success the caller gets the parsed address, not the
 * text it came from.
 */
#include "bridge/grant_check.hpp"

#include <algorithm>
#include <string>

#include "bridge/field_checks.hpp"
#include "ipc/url/code_points.hpp"

namespace orvek {

namespace {

constexpr std::size_t kUserCodeBytes = 9;
constexpr std::size_t kUserCodeHyphenAt = 4;

bool is_base32_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7'); }

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// What the browser is handed must be exactly what the service sent: no
// character that the parser would drop or that a shell or a reader could
// take apart.
bool is_plain_address_text(std::string_view text) {
    // The limit is in bytes, and validity is tested before the text is decoded.
    if (text.size() > kMaxVerificationUriBytes || !url::is_valid_utf8(text)) return false;
    const std::u32string characters = url::decode_utf8(text);
    return std::none_of(characters.begin(), characters.end(), [](char32_t c) {
        return c == U'\\' || is_control_character(c) || is_white_space(c);
    });
}

// Plain http is accepted only for a loopback host; an address without a host fails.
bool may_use_scheme(const url::Url& address) {
    if (address.scheme == "https") return true;
    return address.scheme == "http" && address.host && url::is_loopback_host(*address.host);
}

// The interval may not exceed the lifetime, so at least one poll falls within it: a lifetime of 30
// with an interval of 31 is refused.
bool has_valid_timing(const Grant& grant) {
    return grant.expires_in >= 1 && grant.expires_in <= kMaxGrantLifetimeSeconds &&
           grant.interval >= 1 && grant.interval <= grant.expires_in;
}

}  // namespace

// Four characters, a hyphen and four more, as in "ABCD-2345". Lowercase letters and the digits 0,
// 1, 8 and 9 do not fit.
bool is_user_code(std::string_view code) {
    if (code.size() != kUserCodeBytes) return false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const bool fits = i == kUserCodeHyphenAt ? code[i] == '-' : is_base32_character(code[i]);
        if (!fits) return false;
    }
    return true;
}

std::optional<url::Url> check_grant(const Grant& grant) {
    auto address = url::parse(grant.verification_uri);
    if (!address) return std::nullopt;
    const std::string_view device_code = grant.device_code;
    if (device_code.empty() || device_code.size() > kMaxDeviceCodeBytes) return std::nullopt;
    if (!is_user_code(grant.user_code)) return std::nullopt;
    // The serialised form is what the browser receives, so it is tested too.
    if (contains(grant.user_code, device_code) || contains(grant.verification_uri, device_code) ||
        contains(address->href(), device_code)) {
        // The device code must not travel inside anything shown to the person or given to the
        // browser.
        return std::nullopt;
    }
    if (!is_plain_address_text(grant.verification_uri)) return std::nullopt;
    if (address->has_credentials() || address->query || address->fragment) return std::nullopt;
    // Only the end of the path is fixed, so the service may sit below a path of its own.
    if (!address->pathname().ends_with(kVerificationPathEnd)) return std::nullopt;
    if (!may_use_scheme(*address)) return std::nullopt;
    if (!has_valid_timing(grant)) return std::nullopt;
    return address;
}

}  // namespace orvek
