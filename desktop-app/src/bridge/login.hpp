#pragma once

// Device sign-in, the help pages, sign-out and the account answer.
// Conventions: see bridge/dispatcher.hpp.

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "bridge/desktop.hpp"
#include "bridge/operation_result.hpp"
#include "model/operation.hpp"

namespace orvek {

boost::asio::awaitable<OpResult> begin_login(Desktop& desktop);
boost::asio::awaitable<OpResult> open_login(Desktop& desktop);
boost::asio::awaitable<OpResult> open_help(Desktop& desktop, Operation::OpenHelp payload);
boost::asio::awaitable<OpResult> poll_login(Desktop& desktop);
boost::asio::awaitable<OpResult> cancel_login(Desktop& desktop);

// Drops a pending device sign-in: 409 "session_changed" when one has already
// committed a session (nothing changes then). Also called by the reopen gate.
std::expected<void, ErrorReply> cancel_pending_login(Desktop& desktop);

// Signs out the session named by `revision` (present: the dispatcher checked).
boost::asio::awaitable<OpResult> logout(Desktop& desktop, std::string revision);

boost::asio::awaitable<OpResult> account(SignedInCall call);

}  // namespace orvek
