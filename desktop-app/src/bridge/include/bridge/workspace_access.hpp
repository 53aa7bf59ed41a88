#pragma once

// Changing an agent's access to its working directory.
// Conventions: see bridge/dispatcher.hpp.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>

#include "bridge/operation_result.hpp"
#include "model/error_reply.hpp"
#include "model/operation.hpp"
#include "model/request_records.hpp"

namespace orvek {

// {"mode": mode, "options": {"connectionId": id, "expectedRevision": number,
// "id": alias}}, or 400 "invalid_request". Checked in this order: an agent
// connection id; the revision as the canonical decimal text of an unsigned
// 64-bit number; an alias of 1 to 40 bytes of a-z, 0-9, "-", "_" starting
// with a-z; a mode of "read-only", "workspace-read" or "workspace-full".
std::expected<nlohmann::json, ErrorReply> workspace_access_body(const WorkspaceChange& change);
inline constexpr std::size_t kMaxWorkspaceAliasBytes = 40;

// POST "/local/v1/managed-agents/access" (the longer limit of workspace
// access). Refused with `snapshot`: a change is never made from a cached
// read. The success answer must be exactly {"id": alias, "workspace_access":
// mode}, else 502 "invalid_response".
boost::asio::awaitable<OpResult> workspace_access(SignedInCall call,
                                                  Operation::WorkspaceAccess payload);

}  // namespace orvek
