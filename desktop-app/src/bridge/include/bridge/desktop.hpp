#pragma once

// `Desktop`: the only state the command bridge keeps between operations.
// Made once at start-up by `create_desktop` and shared by every `desktop`
// call, the unread watcher, the sign-in commit on the blocking pool and the
// reopen gate, all at the same time.
//
// Lock order: the session store's lock file, then "login lock", then
// "unread lock". "logout lock" is never held together with either of the
// other two. None of them is held across a runtime request.

#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "bridge/login_state.hpp"
#include "bridge/named_lock.hpp"
#include "client/runtime_config.hpp"
#include "ipc/environment.hpp"

namespace orvek {

// The last unread count read for a session revision.
struct UnreadCache {
    std::string revision;
    std::uint32_t count = 0;

    friend bool operator==(const UnreadCache&, const UnreadCache&) = default;
};

// What the bridge takes from the system beyond the runtime and the session
// store. Tests replace them.
struct DesktopServices {
    // The monotonic clock of the sign-in deadlines.
    std::function<MonotonicTime()> monotonic_now;
    // Fills the bytes from the operating system's random source; false when
    // the source fails (message keys are then not made).
    std::function<bool(std::span<std::uint8_t>)> fill_random;
    // Where blocking steps run (opening the browser, committing a sign-in).
    // None: they run on the calling thread.
    std::optional<boost::asio::any_io_executor> blocking_pool;
};

// The monotonic clock and the random source of the operating system.
DesktopServices system_services();

struct Desktop {
    // Where the runtime is and whose session is stored; fixed at start-up.
    RuntimeConfig config;
    // Shared so that the sign-in commit on the blocking pool keeps its own
    // handle of it.
    std::shared_ptr<NamedLock<LoginState>> login_state =
        std::make_shared<NamedLock<LoginState>>("login lock");
    // The revision whose sign-out started and has not finished.
    NamedLock<std::optional<std::string>> pending_logout{"logout lock"};
    NamedLock<std::optional<UnreadCache>> unread_cache{"unread lock"};
    DesktopServices services = system_services();
};

// Builds the state from the environment: the runtime state folder, the API
// base and the session folder. The session folder is none when
// QUENDRAL_AGENT_ONLY is set (to anything, the empty text included) or
// QUENDRAL_TOKEN is set and not empty; nobody can then be signed in. Never
// fails: whatever is missing is answered later by the operations needing it.
std::shared_ptr<Desktop> create_desktop(const EnvironmentLookup& environment,
                                        DesktopServices services = system_services());
std::shared_ptr<Desktop> create_desktop();

// The runtime configuration alone, by the same rules.
RuntimeConfig read_runtime_config(const EnvironmentLookup& environment);

}  // namespace orvek
