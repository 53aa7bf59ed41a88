#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvek {

// An unsigned 64-bit decimal as the page's document number is written: not
// empty, one leading "+" allowed, then only digits (leading zeros allowed),
// at most 18446744073709551615.
std::optional<std::uint64_t> parse_document_number(std::string_view text);

// The name/value pairs of a form-encoded query ("a=1&b=x+y"): "+" is a blank
// and percent escapes are decoded; a "%" without two hex digits stays as it is.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);

}  // namespace orvek
