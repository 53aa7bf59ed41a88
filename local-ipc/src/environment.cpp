/*
 * Wraps getenv in a lookup that returns a copy, keeping a variable set to nothing distinct from an
 * unset one.
 */
#include "ipc/environment.hpp"

#include <cstdlib>

namespace orvek {

EnvironmentLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const std::string key(name);
        const char* value = std::getenv(key.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

}  // namespace orvek
