/*
 * Decides which code points each part of a URL must escape, and does the escaping and unescaping.
 * The sets build on one another: fragment and query extend the C0 control set, path extends query,
 * and userinfo extends path, so a change to one reaches those built on it. No set holds "%", so
 * text that is already escaped is not escaped twice.
 */
#include "ipc/url/percent_encode_sets.hpp"

#include <cstdint>

#include "ipc/url/code_points.hpp"

namespace orvek::url {
namespace {

// Everything above "~" counts, so whatever is left unescaped fits in a single ASCII byte.
bool in_c0_control_set(char32_t c) { return c <= 0x1F || c > 0x7E; }

bool in_fragment_set(char32_t c) {
    return in_c0_control_set(c) || c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
}

bool in_query_set(char32_t c) {
    return in_c0_control_set(c) || c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
}

bool in_path_set(char32_t c) {
    return in_query_set(c) || c == U'?' || c == U'`' || c == U'{' || c == U'}';
}

bool in_userinfo_set(char32_t c) {
    return in_path_set(c) || c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' ||
           (c >= U'[' && c <= U'^') || c == U'|';
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
    switch (set) {
        case EncodeSet::c0_control:
            return in_c0_control_set(c);
        case EncodeSet::fragment:
            return in_fragment_set(c);
        case EncodeSet::query:
            return in_query_set(c);
        case EncodeSet::special_query:
            return in_query_set(c) || c == U'\'';
        case EncodeSet::path:
            return in_path_set(c);
        case EncodeSet::userinfo:
            return in_userinfo_set(c);
    }
    // Reached only for a value outside the enumerators, which then escapes everything.
    return true;
}

void append_percent_encoded(std::string& out, char32_t c, EncodeSet set) {
    if (!in_encode_set(c, set)) {
        out.push_back(static_cast<char>(c));
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string bytes;
    // Escapes are made per UTF-8 byte: U+00E9 is C3 A9 and becomes "%C3%A9".
    append_utf8(bytes, c);
    for (char byte : bytes) {
        const auto value = static_cast<std::uint8_t>(byte);
        out.push_back('%');
        out.push_back(hex[value >> 4]);
        out.push_back(hex[value & 0x0F]);
    }
}

std::string percent_decode(std::string_view bytes) {
    const auto hex_at = [&](std::size_t i) {
        return hex_value(static_cast<unsigned char>(bytes[i]));
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // An incomplete or non-hex escape is copied as it stands: "%4" and "%zz" stay, "%41"
        // becomes "A".
        if (bytes[i] == '%' && i + 2 < bytes.size() && hex_at(i + 1) >= 0 && hex_at(i + 2) >= 0) {
            out.push_back(static_cast<char>(hex_at(i + 1) * 16 + hex_at(i + 2)));
            // Decoded output is not scanned again, so "%2541" ends as "%41".
            i += 2;
        } else {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

}  // namespace orvek::url
