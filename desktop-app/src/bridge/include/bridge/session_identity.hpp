#pragma once

// How the bridge names the signed-in session and finds the session an
// operation runs with. Nothing is cached between calls: every call reads the
// store again.
// `revision_of` and `current_revision` live with the runtime exchange
// (client/session_revision.hpp), which checks the revision around every
// signed-in request.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/desktop.hpp"
#include "client/runtime_config.hpp"
#include "client/session_revision.hpp"
#include "ipc/session_store.hpp"
#include "model/error_reply.hpp"

namespace orvek {

// The revision of the usable stored session, or none when nobody is signed
// in. 400 "invalid_config" without an API base; 500
// "private_session_unavailable" without a session folder or when the store
// cannot be read.
std::expected<std::optional<std::string>, ErrorReply> read_revision(const RuntimeConfig& config);

// The usable stored session (or none) with the store's revision, for
// `api_base`; 500 "private_session_unavailable" without a session folder or
// on any failure of the store (the failure itself is dropped).
std::expected<LoadedSession, ErrorReply> read_private_session(const RuntimeConfig& config,
                                                              std::string_view api_base);

// The context of a signed-in operation when `revision` is exactly the stored
// session's; none otherwise, also when the store cannot be read. The store is
// read once here, and the context keeps that reading for the checks around
// each of its requests (`guarded_request`).
std::optional<SessionContext> resolve_session(RuntimeConfig config, std::string revision);

// The unread count behind the tray title: the cached count of the current
// revision, 0 while its sign-out is pending, and 0 for every failure.
std::uint32_t cached_unread_count(Desktop& desktop);

}  // namespace orvek
