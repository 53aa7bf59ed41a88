#pragma once

#include <string>
#include <string_view>

namespace orvek::url {

// The parser works on Unicode code points, as the URL Standard describes its
// algorithms; these convert between that form and UTF-8 bytes.

// Decodes UTF-8; every malformed sequence becomes one U+FFFD, the way a web
// platform decoder replaces it. A leading byte order mark is kept.
std::u32string decode_utf8(std::string_view bytes);

// Decodes UTF-8 and reports whether the bytes were well formed.
bool is_valid_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool is_ascii_alpha(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
inline bool is_ascii_alphanumeric(char32_t c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
inline bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
inline char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 0x20 : c; }
inline int hex_value(char32_t c) {
    if (is_ascii_digit(c)) return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

}  // namespace orvek::url
