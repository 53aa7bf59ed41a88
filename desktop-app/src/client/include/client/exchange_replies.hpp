#pragma once

// The fixed failure answers of a runtime request.

#include <string_view>

#include "model/error_reply.hpp"

namespace orvek {

// 503 "daemon_unavailable": the runtime could not be reached, or a read-only
// request got no answer.
ErrorReply daemon_unavailable_reply();

// What a request whose outcome is unknown answers: 503 "daemon_unavailable"
// for GET and HEAD (nothing can have changed), 503 "request_unconfirmed" for
// every other method (the runtime may have acted on it).
ErrorReply unconfirmed_reply(std::string_view method);

// 502 "invalid_response": an answer without the form the caller expects.
ErrorReply invalid_response_reply();

}  // namespace orvek
