#pragma once

// Sign-out of the session the page names by its revision.
//
// The pending-sign-out slot (`Desktop::pending_logout`, behind "logout lock")
// is set before anything can fail and cleared only by a sign-out of the same
// revision that succeeded, so an unconfirmed sign-out keeps every data
// operation of that revision stopped (409 "logout_unconfirmed") until it is
// repeated successfully.
//
// Lock order: "logout lock" alone; "login lock" with "unread lock" inside it.
// "logout lock" is never held together with the other two, and none of them
// across the runtime request.

#include <boost/asio/awaitable.hpp>
#include <string>

#include "bridge/desktop.hpp"
#include "bridge/operation_result.hpp"

namespace orvek {

// Signs out the session named by `revision` (present: the dispatcher checked):
// ends it at the service (DELETE "/v1/auth/session"; 401 "unauthorized" counts
// as ended), removes it from the store and, once all succeeded, clears the
// slot, the sign-in challenge begun before the sign-out and the unread cache.
// Null; 401 "session_changed" when another session is stored; the store's or
// the runtime's failure otherwise.
boost::asio::awaitable<OpResult> logout(Desktop& desktop, std::string revision);

}  // namespace orvek
