#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvek {

// Every JSON text the program reads (the page's request, the runtime's
// answers, the session file) goes through this one reader so that all of them
// share the same limits and the same value model.
struct JsonTextOptions {
    // The session file must not carry two values for one key; elsewhere the
    // last occurrence of a key wins.
    bool refuse_duplicate_keys = false;
};

// Deepest nesting of arrays and objects that a JSON text may have.
inline constexpr std::size_t max_json_depth = 127;

// Reads exactly one JSON value followed only by white space. Refuses a leading
// byte-order mark, any NUL byte, nesting deeper than `max_json_depth` and text
// that is not UTF-8. Objects hold their keys sorted by their bytes. A negative
// zero written as an integer ("-0") is held as the floating point -0.0, so no
// reader mistakes it for the unsigned integer 0.
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text,
                                                           JsonTextOptions options = {});

}  // namespace orvek
