/*
 * Parses the text forms the shell receives: decimal document numbers, strictly, and form-encoded
 * queries, leniently. A bad number gives none, while a malformed escape in a query is kept as
 * plain text.
 */
#include "shell/document_number.hpp"

#include <limits>

namespace orvek {

std::optional<std::uint64_t> parse_document_number(std::string_view text) {
    // One leading plus is accepted: "+7" gives 7, while "+" and "++7" give none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value cannot wrap. With value 1844674407370955161,
        // digit 5 still fits and gives the maximum, but digit 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            // "%41" becomes 4 * 16 + 1 = 65, the letter A. A cut-off "%4" falls through and stays
            // as written.
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Splits before decoding, so an escaped "%26" stays inside its value. "a=b=c&&d" gives a with
// "b=c" and d with an empty value; repeated names are kept in order.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (part.empty()) continue;
        auto eq = part.find('=');
        std::string_view name = part.substr(0, eq);
        std::string_view value =
            eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
        pairs.emplace_back(form_decode(name), form_decode(value));
    }
    return pairs;
}

}  // namespace orvek
