/*
 * Derives the data, state and configuration folders from environment variables read through a
 * caller-supplied lookup, or through the process environment in the overloads without a parameter.
 * The state and configuration folders each have an overriding variable and otherwise build on the
 * data folder. Paths are only composed here; nothing is created or checked on disk.
 */
#include "ipc/local_dirs.hpp"

#include <string>

namespace orvek {
namespace {

// A relative or empty value counts as unset, so the data folder never depends on the working
// directory.
std::optional<std::string> absolute_value(const EnvironmentLookup& environment,
                                          std::string_view name) {
    auto value = environment(name);
    if (!value || !value->starts_with('/')) return std::nullopt;
    return value;
}

std::optional<std::string> non_empty_value(const EnvironmentLookup& environment,
                                           std::string_view name) {
    auto value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::filesystem::path> local_data_dir(const EnvironmentLookup& environment) {
    if (const auto data_home = absolute_value(environment, data_home_variable)) {
        return std::filesystem::path(*data_home) / service_folder_name;
    }
    if (const auto home = absolute_value(environment, home_variable)) {
        return std::filesystem::path(*home) / ".local" / "share" / service_folder_name;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> daemon_state_dir(const EnvironmentLookup& environment) {
    // The override is taken as written, so unlike the data folder it may be relative; an empty one
    // falls through.
    if (const auto value = non_empty_value(environment, daemon_state_dir_variable))
        return std::filesystem::path(*value);
    if (const auto data = local_data_dir(environment)) return *data / runtime_folder_name;
    return std::nullopt;
}

std::optional<std::filesystem::path> config_dir(const EnvironmentLookup& environment) {
    if (const auto value = non_empty_value(environment, config_dir_variable))
        return std::filesystem::path(*value);
    return local_data_dir(environment);
}

std::optional<std::filesystem::path> local_data_dir() {
    return local_data_dir(process_environment());
}
std::optional<std::filesystem::path> daemon_state_dir() {
    return daemon_state_dir(process_environment());
}
std::optional<std::filesystem::path> config_dir() { return config_dir(process_environment()); }

}  // namespace orvek
