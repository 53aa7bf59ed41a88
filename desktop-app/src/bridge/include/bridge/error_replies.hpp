#pragma once

// The fixed failures the bridge answers with. Every other failure is made
// with `make_error_reply` (model/error_reply.hpp) or comes from the runtime.

#include "client/exchange_replies.hpp"  // invalid_response_reply: 502 "invalid_response"
#include "model/error_reply.hpp"

namespace orvek {

// 401 "session_changed": a signed-in operation without a revision, or whose
// revision is not the stored session's.
inline ErrorReply session_changed_reply() { return make_error_reply(401, "session_changed"); }

// 400 "invalid_request": a malformed request field; nothing was sent.
inline ErrorReply invalid_request_reply() { return make_error_reply(400, "invalid_request"); }

// 400 "invalid_config": there is no API base.
inline ErrorReply invalid_config_reply() { return make_error_reply(400, "invalid_config"); }

// 400 "invalid_device_code": no live sign-in challenge.
inline ErrorReply invalid_device_code_reply() {
    return make_error_reply(400, "invalid_device_code");
}

// 500 "private_session_unavailable": the person's stored session cannot be
// read or written, or there is no session folder at all.
inline ErrorReply private_session_unavailable_reply() {
    return make_error_reply(500, "private_session_unavailable");
}

// 409 "logout_unconfirmed": a sign-out of the request's revision is pending.
inline ErrorReply logout_unconfirmed_reply() { return make_error_reply(409, "logout_unconfirmed"); }

}  // namespace orvek
