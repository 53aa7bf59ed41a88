/*
 * Converts between UTF-8 bytes and UTF-32 code points. Both decode_utf8 and is_valid_utf8 step
 * through the input with one shared reader, which replaces malformed sequences with U+FFFD and
 * clears a flag that only the validity check looks at. Encoding goes the other way, one code point
 * at a time, through append_utf8.
 */
#include "ipc/url/code_points.hpp"

#include <cstdint>

namespace orvek::url {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

// Reads one UTF-8 sequence at bytes[pos]; returns the code point (or U+FFFD)
// and advances pos past the maximal valid prefix, as the WHATWG decoder does.
char32_t next_code_point(std::string_view bytes, std::size_t& pos, bool& valid) {
    const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t first = byte_at(pos++);
    if (first < 0x80) return first;

    std::size_t needed = 0;
    char32_t code_point = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; they fall
    // to the final branch, as do stray continuation bytes and anything above 0xF4.
    if (first >= 0xC2 && first <= 0xDF) {
        needed = 1;
        code_point = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        // The narrowed range applies to the second byte only: it bars overlong forms after 0xE0
        // and surrogates after 0xED.
        if (first == 0xE0) lower = 0xA0;
        if (first == 0xED) upper = 0x9F;
        needed = 2;
        code_point = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        // Likewise, this bars overlong forms after 0xF0 and values above U+10FFFF after 0xF4.
        if (first == 0xF0) lower = 0x90;
        if (first == 0xF4) upper = 0x8F;
        needed = 3;
        code_point = first & 0x07;
    } else {
        valid = false;
        return replacement_character;
    }
    for (std::size_t i = 0; i < needed; ++i) {
        // The offending byte is not consumed, so the next call reads it as a first byte: E2 82 41
        // gives U+FFFD, then "A".
        if (pos >= bytes.size() || byte_at(pos) < lower || byte_at(pos) > upper) {
            valid = false;
            return replacement_character;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code_point = (code_point << 6) | (byte_at(pos) & 0x3F);
        lower = 0x80;
        upper = 0xBF;
        ++pos;
    }
    return code_point;
}

}  // namespace

std::u32string decode_utf8(std::string_view bytes) {
    std::u32string out;
    // Every call consumes at least one byte, so the byte count is an upper bound on the code
    // points.
    out.reserve(bytes.size());
    bool valid = true;
    for (std::size_t pos = 0; pos < bytes.size();)
        out.push_back(next_code_point(bytes, pos, valid));
    return out;
}

// Relies on the flag rather than on seeing U+FFFD, since a correctly encoded U+FFFD in the input
// is valid.
bool is_valid_utf8(std::string_view bytes) {
    bool valid = true;
    for (std::size_t pos = 0; pos < bytes.size() && valid;) next_code_point(bytes, pos, valid);
    return valid;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) append_utf8(out, c);
    return out;
}

}  // namespace orvek::url
