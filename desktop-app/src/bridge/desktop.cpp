/*
 * Builds the `Desktop` object that the bridge's operations work on. The environment lookup decides
 * the configuration: state folder, service address and, unless a variable rules it out, the
 * session folder. The clock and the random source come in as replaceable functions, with
 * `system_services` giving the real ones.
 */
#include "bridge/desktop.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "ipc/api_base.hpp"
#include "ipc/local_dirs.hpp"

namespace orvek {

namespace {

// Either variable takes the person's session folder away: the program then
// runs for agents only and nobody can sign in.
constexpr std::string_view kAgentOnlyVariable = "QUENDRAL_AGENT_ONLY";
constexpr std::string_view kTokenVariable = "QUENDRAL_TOKEN";

// One getrandom call may deliver fewer bytes than asked, so the loop goes on from `filled` and
// repeats a call that a signal interrupted. After false the buffer may be partly filled and must
// not be used.
bool os_random_bytes(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::filesystem::path> session_folder(const EnvironmentLookup& environment) {
    // Whatever value the lookup returns for this variable is enough, while the token must also be
    // non-empty: an empty token leaves the session folder in place.
    if (environment(kAgentOnlyVariable)) return std::nullopt;
    if (const auto token = environment(kTokenVariable); token && !token->empty()) {
        return std::nullopt;
    }
    return config_dir(environment);
}

}  // namespace

DesktopServices system_services() {
    DesktopServices services;
    services.monotonic_now = [] { return MonotonicClock::now(); };
    services.fill_random = os_random_bytes;
    return services;
}

RuntimeConfig read_runtime_config(const EnvironmentLookup& environment) {
    RuntimeConfig config;
    config.state_dir = daemon_state_dir(environment);
    config.api_base = api_base_url(environment);
    // Without a folder `session_dir` keeps its default value.
    if (auto folder = session_folder(environment)) {
        config.session_dir = std::make_shared<const std::filesystem::path>(std::move(*folder));
    }
    return config;
}

std::shared_ptr<Desktop> create_desktop(const EnvironmentLookup& environment,
                                        DesktopServices services) {
    auto desktop = std::make_shared<Desktop>();
    desktop->config = read_runtime_config(environment);
    desktop->services = std::move(services);
    return desktop;
}

std::shared_ptr<Desktop> create_desktop() { return create_desktop(process_environment()); }

}  // namespace orvek
