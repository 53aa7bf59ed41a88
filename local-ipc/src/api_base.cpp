/*
 * Turns an API base given as text into one canonical spelling, or refuses it. Validation tests the
 * raw text first, path segments in their escaped spellings included, then asks the URL parser
 * about the whole. Canonicalisation lowers the scheme, validates, decodes and re-encodes authority
 * and path separately, strips redundant endings and validates the result again. The environment
 * lookup sends either the variable's value or the built-in base down that route.
 */
#include "ipc/api_base.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include "ipc/percent_encoding.hpp"
#include "ipc/url/code_points.hpp"
#include "ipc/url/host.hpp"
#include "ipc/url/url.hpp"

namespace orvek {
namespace {

constexpr std::string_view scheme_separator = "://";

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    });
    return out;
}

bool is_refused_character(char32_t c) {
    return c < 0x20 || c == U' ' || c == U'\\' || (c >= 0x7F && c <= 0x9F);
}

// Scans left to right and never rescans what it inserted. `from` must not be empty, or the
// position would not advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, from.size()) == from) {
            out.append(to);
            at += from.size();
        } else {
            out.push_back(text[at++]);
        }
    }
    return out;
}

// An empty text gives one empty part. The parts are views, so `text`'s bytes must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string_view trim_trailing(std::string_view text, char c) {
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

// A path segment that is a dot segment, or hides a separator, in any of its
// escaped spellings.
bool is_refused_segment(std::string_view raw) {
    // Undoes one layer of escapes: "%2E." becomes ".." and is refused, while "%252e" stays as it
    // is. Lower-casing first lets "%2F" and "%5C" match below.
    const std::string segment = replace_all(ascii_lowercase(raw), "%2e", ".");
    return segment == "." || segment == ".." || segment.find("%2f") != std::string::npos ||
           segment.find("%5c") != std::string::npos;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Decoded authority bytes as UTF-8 with every character simply lower-cased,
// one for one (so capital I with dot above becomes a plain "i").
std::optional<std::string> lowercase_authority(std::string_view bytes) {
    // Escapes such as "%ff" can decode to bytes that are not UTF-8, so this comes before decoding.
    if (!url::is_valid_utf8(bytes)) return std::nullopt;
    std::string out;
    for (char32_t c : url::decode_utf8(bytes))
        url::append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    return out;
}

}  // namespace

bool validate_api_base(std::string_view text) {
    const std::size_t separator = text.find(scheme_separator);
    if (separator == std::string_view::npos) return false;
    const std::string_view scheme = text.substr(0, separator);
    if (scheme != "http" && scheme != "https") return false;

    // Checked on the raw text, because the URL parser would silently drop tabs and newlines
    // instead of refusing them.
    if (!url::is_valid_utf8(text)) return false;
    const std::u32string characters = url::decode_utf8(text);
    if (std::any_of(characters.begin(), characters.end(), is_refused_character)) return false;

    const std::string_view rest = text.substr(separator + scheme_separator.size());
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;

    const std::string_view path = trim_trailing(
        slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1), '/');
    for (const auto segment : split(path, '/')) {
        if (is_refused_segment(segment)) return false;
    }
    // Empty segments pass is_refused_segment, so leading and doubled slashes have to be caught
    // here.
    if (path.find("//") != std::string_view::npos || path.starts_with('/')) return false;

    const auto parsed = url::parse(text);
    if (!parsed || !parsed->host || parsed->query || parsed->fragment || parsed->has_credentials())
        return false;
    return parsed->scheme != "http" || url::is_loopback_host(*parsed->host);
}

std::optional<std::string> canonicalize_api_base(std::string_view text) {
    const std::size_t separator = text.find(scheme_separator);
    if (separator == std::string_view::npos) return std::nullopt;
    const std::string scheme = ascii_lowercase(text.substr(0, separator));
    const std::string_view rest = text.substr(separator + scheme_separator.size());
    std::string as_written = scheme;
    as_written.append(scheme_separator).append(rest);
    // Must run before the path is decoded: a decoded "%2f" would be kept as a real slash, and the
    // validation at the end could not tell the difference.
    if (!validate_api_base(as_written)) return std::nullopt;

    const std::size_t slash = rest.find('/');
    const std::string_view raw_authority = rest.substr(0, slash);
    const std::string_view raw_path =
        slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);

    // With https, "Ex%41mple.com:443" decodes to "ExAmple.com:443", is lowered and loses its port,
    // giving "example.com"; a ":8443" would stay.
    const auto decoded_authority = decode_percent_escapes(raw_authority);
    if (!decoded_authority) return std::nullopt;
    auto authority = lowercase_authority(*decoded_authority);
    if (!authority) return std::nullopt;
    // Only the one default-port suffix is looked at, once.
    if (scheme == "https" && ends_with(*authority, ":443"))
        authority->resize(authority->size() - 4);
    else if (scheme == "http" && ends_with(*authority, ":80"))
        authority->resize(authority->size() - 3);
    while (!authority->empty() && authority->back() == ':') authority->pop_back();

    const auto decoded_path = decode_percent_escapes(raw_path);
    if (!decoded_path) return std::nullopt;

    // Neither kept set holds "%" or "?", so "%3f" comes back as "%3F" rather than starting a
    // query, while "%7E" becomes "~".
    std::string joined = scheme;
    joined.append(scheme_separator)
        .append(encode_percent_escapes(*authority, authority_kept_set))
        .append("/")
        .append(encode_percent_escapes(*decoded_path, path_kept_set));
    while (!joined.empty() && joined.back() == '/') joined.pop_back();
    if (joined.size() >= 3 && ends_with(joined, "/v1")) joined.resize(joined.size() - 3);

    // Decoding and trimming can yield a text the first validation never saw.
    if (!validate_api_base(joined)) return std::nullopt;
    return joined;
}

std::optional<std::string> api_base_url(const EnvironmentLookup& environment) {
    if (const auto value = environment(api_url_variable)) {
        if (!url::is_valid_utf8(*value)) return std::nullopt;
        return canonicalize_api_base(*value);
    }
    // The built-in base takes the same route, so it gets the same spelling rules.
    return canonicalize_api_base(builtin_api_base);
}

std::optional<std::string> api_base_url() { return api_base_url(process_environment()); }

}  // namespace orvek
