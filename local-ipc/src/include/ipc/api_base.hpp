#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ipc/environment.hpp"

namespace orvek {

// The service's API base when the environment names none.
inline constexpr std::string_view builtin_api_base = "https://api.quendral.example";
inline constexpr std::string_view api_url_variable = "QUENDRAL_API_URL";

// The canonical API base the runtime is to use: QUENDRAL_API_URL when it is
// set, else the built-in base. A set value that is not UTF-8 or cannot be made
// a valid base gives none; the built-in base is then not used.
std::optional<std::string> api_base_url(const EnvironmentLookup& environment);
std::optional<std::string> api_base_url();

// One text per API base: scheme and host lower-cased, default port, trailing
// slashes and one final "/v1" removed, escapes rewritten the same way. The
// session store is keyed by this text, so equal bases must give equal texts.
std::optional<std::string> canonicalize_api_base(std::string_view text);

// Whether the text is an acceptable API base: http or https, no credentials,
// query, fragment, control characters, backslashes or dot segments, and plain
// http only to a loopback host.
bool validate_api_base(std::string_view text);

}  // namespace orvek
