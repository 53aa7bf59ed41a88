#pragma once

// The device sign-in state that `Desktop` keeps behind "login lock". How it
// changes belongs to the sign-in operations (login.hpp) and sign-out.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ipc/session_store.hpp"
#include "ipc/url/url.hpp"

namespace orvek {

// Instants of the monotonic clock: sign-in deadlines never follow changes of
// the wall clock.
using MonotonicClock = std::chrono::steady_clock;
using MonotonicTime = MonotonicClock::time_point;

// The one sign-in challenge that may be live at a time.
struct ActiveChallenge {
    std::string device_code;           // 1 to 2048 bytes; sent with every poll, never shown
    url::Url verification_uri;         // as the URL parser read it; its href is opened
    MonotonicTime expires_at;          // live while now is strictly earlier
    MonotonicTime next_poll_at;        // earliest start of the next poll
    std::chrono::seconds interval{0};  // the grant's interval; never grows
    // The session store's revision seen when the challenge began: a poll
    // reaches the service, and a commit writes, only while the store has it.
    std::shared_ptr<const StoreRevision> store_revision;
    bool in_flight = false;  // a poll of this challenge is running
};

struct LoginState {
    std::optional<ActiveChallenge> active;
    // One more whenever `active` is dropped, and at no other time. A step
    // that waits outside the lock remembers it first and changes the state
    // afterwards only while it is unchanged.
    std::uint64_t generation = 0;
    // A device sign-in committed a session (until the next begin, sign-out or
    // failed poll).
    bool completed = false;
};

}  // namespace orvek
