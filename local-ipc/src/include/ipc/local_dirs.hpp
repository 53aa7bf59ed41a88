#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "ipc/environment.hpp"

namespace orvek {

// The service family's folder under the user's local data folder, and the
// runtime state folder inside it.
inline constexpr std::string_view service_folder_name = "quendral";
inline constexpr std::string_view runtime_folder_name = "runtime";

inline constexpr std::string_view data_home_variable = "XDG_DATA_HOME";
inline constexpr std::string_view home_variable = "HOME";
inline constexpr std::string_view daemon_state_dir_variable = "QUENDRAL_DAEMON_STATE_DIR";
inline constexpr std::string_view config_dir_variable = "QUENDRAL_CONFIG_DIR";

// "$XDG_DATA_HOME/quendral" when XDG_DATA_HOME is an absolute path, else
// "$HOME/.local/share/quendral" when HOME is; none otherwise.
std::optional<std::filesystem::path> local_data_dir(const EnvironmentLookup& environment);
std::optional<std::filesystem::path> local_data_dir();

// QUENDRAL_DAEMON_STATE_DIR unchanged when set and not empty (the secure walk
// refuses a relative one when the folder is opened), else the "runtime"
// folder of local_data_dir.
std::optional<std::filesystem::path> daemon_state_dir(const EnvironmentLookup& environment);
std::optional<std::filesystem::path> daemon_state_dir();

// QUENDRAL_CONFIG_DIR unchanged when set and not empty, else local_data_dir
// itself. Setting it does not move the runtime state folder.
std::optional<std::filesystem::path> config_dir(const EnvironmentLookup& environment);
std::optional<std::filesystem::path> config_dir();

}  // namespace orvek
