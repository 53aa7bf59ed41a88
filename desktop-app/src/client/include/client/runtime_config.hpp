#pragma once

// Where the local runtime is and whom it serves, as every runtime request
// reads it.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "posix/kept_dir.hpp"

namespace orvek {

class SessionReading;

// How long opening the runtime's socket waits while its backlog is full: a
// new attempt every `retry` until `window` after the first one.
struct BusyWait {
    std::chrono::milliseconds window{250};
    std::chrono::milliseconds retry{15};
};

// How long one runtime request may take as a whole, from opening the socket
// to the end of the answer, and how long opening waits for a busy runtime.
// The values are the product's; tests shorten them to provoke time-outs
// without waiting for them.
struct ExchangeLimits {
    std::chrono::milliseconds ordinary{5000};
    std::chrono::milliseconds sync{30000};              // POST /local/v1/sync
    std::chrono::milliseconds model_check{16000};       // POST /local/v1/model/check
    std::chrono::milliseconds model_catalog{26000};     // POST /local/v1/model/catalog
    std::chrono::milliseconds workspace_access{30000};  // POST /local/v1/managed-agents/access
    BusyWait busy;
};

// Made once at start-up and only read afterwards.
struct RuntimeConfig {
    // The runtime state folder, which names the runtime's socket. None: every
    // runtime request answers 503 "daemon_unavailable".
    std::optional<std::filesystem::path> state_dir;
    // The canonical API base sent with every request. None: every runtime
    // request answers 400 "invalid_config" and nobody is signed in.
    std::optional<std::string> api_base;
    // The folder of the person's stored session, shared by every copy of the
    // configuration. Null: nobody can be signed in.
    std::shared_ptr<const std::filesystem::path> session_dir;
    ExchangeLimits limits;
    // The state folder as the last request walked it, shared by every copy
    // of the configuration: requests recheck it instead of walking again.
    std::shared_ptr<KeptSecureDir> kept_state_dir = std::make_shared<KeptSecureDir>();
};

// What one signed-in operation runs with; made only when the request's
// revision is the stored session's.
struct SessionContext {
    std::string revision;  // the session revision the request named
    std::string token;     // the stored session's bearer token
    RuntimeConfig config;
    // The one read of the stored session this context was made from (see
    // ipc/session_store.hpp): later checks ask it whether the file read is
    // still in place instead of reading the store again. Without it they
    // read the store afresh.
    std::shared_ptr<const SessionReading> reading = nullptr;
};

}  // namespace orvek
