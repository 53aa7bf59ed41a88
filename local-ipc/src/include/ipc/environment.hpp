#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvek {

// Reads one environment variable: none when it is not set. The folder and
// API base lookups take one of these so that tests can hand them a fixed
// environment instead of changing the process's own.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The lookup of the process environment.
EnvironmentLookup process_environment();

}  // namespace orvek
