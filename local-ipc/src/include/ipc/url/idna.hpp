#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvek::url {

// Domain to ASCII of the URL Standard: UTS #46 processing (non-transitional,
// bidi and joiner checks, no hyphen, STD3 or DNS-length checks) of a UTF-8
// domain, then the refusal of an empty result and of forbidden domain code
// points. None when the domain is not acceptable.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace orvek::url
