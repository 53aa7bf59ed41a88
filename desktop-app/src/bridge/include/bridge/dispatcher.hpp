#pragma once

// The dispatcher of the operations of the `desktop` command: the gate each
// operation passes (its `access`, model/operation.hpp), then its handler.
//
// Conventions for the modules that answer operations:
// - Every operation is a coroutine on Boost.Asio answering
//   `boost::asio::awaitable<OpResult>` (bridge/operation_result.hpp): a JSON
//   value for the page, or an `ErrorReply`. Nothing throws out of it.
// - Open operations (session, and the sign-in operations begin_login,
//   open_login, open_help, poll_login, cancel_login; login.hpp) take the
//   `Desktop&` (and their payload); they look at neither the revision nor
//   `snapshot`.
// - logout (sign_out.hpp) takes the `Desktop&` and the request's revision,
//   which the dispatcher has already found present.
// - The signed-in operations take a `SignedInCall` (the common gate passed:
//   the session context and `snapshot`) and, when they have one, their
//   payload by value: `op(SignedInCall call, Operation::X payload)`.
//   Their runtime requests go through `guarded_request(call.context, ...)`.
// - Field checks (bridge/field_checks.hpp) run before any request; a failed
//   check answers 400 "invalid_request" with nothing sent.
// - No lock of `Desktop` is held across a `co_await`.
// - Fixed failures come from bridge/error_replies.hpp; blocking steps run
//   through `run_blocking` (bridge/blocking_pool.hpp).

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "bridge/desktop.hpp"
#include "bridge/operation_result.hpp"
#include "model/request.hpp"
#include "version/program_version.hpp"

namespace orvek {

// Answers one request. Open operations are answered at once (`shell_ready`
// with 400 "invalid_request": the desktop command answers it itself); every
// other operation needs a revision (401 "session_changed"); logout goes to
// sign-out; the signed-in operations pass the common gate first.
boost::asio::awaitable<OpResult> handle_request(Request request, Desktop& desktop);

// {"revision": text or null, "signing_out": bool, "version": kProgramVersion}.
OpResult session_answer(Desktop& desktop);

// The common gate of the signed-in operations: 409 "logout_unconfirmed"
// while a sign-out of `revision` is pending, 401 "session_changed" unless
// `revision` is the stored session's; else the operation's call.
std::expected<SignedInCall, ErrorReply> pass_common_gate(Desktop& desktop,
                                                         const std::string& revision,
                                                         bool snapshot);

}  // namespace orvek
