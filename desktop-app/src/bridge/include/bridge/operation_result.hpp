#pragma once

// The result of every operation of the bridge, and what a signed-in
// operation runs with once it passed the common gate.

#include <expected>
#include <nlohmann/json.hpp>

#include "bridge/desktop.hpp"
#include "client/runtime_config.hpp"
#include "model/error_reply.hpp"

namespace orvek {

// A JSON answer for the page, or the failure it receives.
using OpResult = std::expected<nlohmann::json, ErrorReply>;

// A signed-in operation (sync to remove_agent) after the common gate: the
// session it runs with and the request's `snapshot`. The `Desktop` outlives
// every call. Send every runtime request of the operation with
// `guarded_request(call.context, ...)`.
struct SignedInCall {
    Desktop& desktop;
    SessionContext context;
    bool snapshot = false;
};

}  // namespace orvek
