#pragma once

#include <string>
#include <string_view>

namespace orvek::url {

// The percent-encode sets of the URL Standard. Every set holds the C0
// controls and everything above U+007E; the larger ones add ASCII
// punctuation that would otherwise change how the URL is read back.
enum class EncodeSet {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
};

bool in_encode_set(char32_t c, EncodeSet set);

// Appends the code point as UTF-8, each byte percent-encoded (upper-case hex)
// when the code point is in the set.
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set);

// Percent-decodes bytes: "%" with two hex digits becomes that byte, any other
// "%" stays as it is.
std::string percent_decode(std::string_view bytes);

}  // namespace orvek::url
