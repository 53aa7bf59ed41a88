#pragma once

// The account answer: who is signed in, as a small fixed record rebuilt from
// the service's "/v1/me", given only when that answer describes a person.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <nlohmann/json.hpp>

#include "bridge/operation_result.hpp"
#include "model/error_reply.hpp"

namespace orvek {

// {"actor": {"id", "type": "human"}, "user": {"avatar_url", "display_name",
// "id"}} from the service's answer, whose actor must be of type "human" with
// a person id and whose user must have a display name that is not blank.
// The user's members are copied as they are (missing ones become null);
// nothing else of the answer is kept. 502 "invalid_response" otherwise.
std::expected<nlohmann::json, ErrorReply> reshape_account(const nlohmann::json& answer);

// Operation `account`: GET "/v1/me" (from the runtime's cache with
// `snapshot`), reshaped.
boost::asio::awaitable<OpResult> account(SignedInCall call);

}  // namespace orvek
