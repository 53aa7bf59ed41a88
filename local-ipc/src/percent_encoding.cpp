/*
 * Converts between raw bytes and percent-escaped text. Decoding is strict and fails as a whole on
 * one bad escape; encoding escapes the bytes that are neither unreserved nor listed by the caller.
 */
#include "ipc/percent_encoding.hpp"

#include <cstdint>

namespace orvek {
namespace {

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> decode_percent_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_digit_value(text[i + 1]);
        const int low = hex_digit_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

std::string encode_percent_escapes(std::string_view bytes, std::string_view kept) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        // A "%" becomes "%25" unless `kept` lists it; left bare, it could be decoded as an escape.
        if (is_unreserved(byte) || kept.find(byte) != std::string_view::npos) {
            out.push_back(byte);
            continue;
        }
        // Where char is signed, a byte above 0x7F is negative and would index outside `hex`.
        const auto value = static_cast<std::uint8_t>(byte);
        out.push_back('%');
        out.push_back(hex[value >> 4]);
        out.push_back(hex[value & 0x0F]);
    }
    return out;
}

}  // namespace orvek
