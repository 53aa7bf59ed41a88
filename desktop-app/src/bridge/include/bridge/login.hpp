#pragma once

// Device sign-in: `begin_login` fetches a device-code grant and shows its
// user code, `open_login` opens the verification page, `poll_login` asks
// whether the code was approved and commits the new session, `cancel_login`
// abandons the attempt. Sign-out (sign_out.hpp), the help pages
// (browser_pages.hpp) and the account answer (account.hpp) come with this
// header, which is how the dispatcher reaches them.
//
// The sign-in state (`LoginState`, behind "login lock") is shared by
// concurrent operations, the commit on the blocking pool, sign-out and the
// reopen gate. Its rules:
// - `generation` rises by one whenever `active` is dropped, and only then;
// - a step that leaves the lock to wait remembers the generation and changes
//   the state afterwards only while it is unchanged;
// - `completed` marks a committed device sign-in until the next begin,
//   sign-out or failed poll.
// "login lock" is never held across a runtime request or a wait for the
// blocking pool, except through the commit: the still-current test takes it
// under the session store's lock file and keeps it through the replacement
// of the session file until the state is updated.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "bridge/account.hpp"
#include "bridge/browser_pages.hpp"
#include "bridge/desktop.hpp"
#include "bridge/login_state.hpp"
#include "bridge/named_lock.hpp"
#include "bridge/operation_result.hpp"
#include "bridge/sign_out.hpp"
#include "client/runtime_config.hpp"
#include "ipc/session_store.hpp"
#include "model/answer_records.hpp"
#include "model/error_reply.hpp"

namespace orvek {

using LoginStateLock = NamedLock<LoginState>;
using LoginHold = LoginStateLock::Hold;
using MonotonicClockReader = std::function<MonotonicTime()>;

// Token answers after which the same challenge may be polled again: the
// service is not done yet, or the request's fate is unknown.
bool keeps_challenge(std::string_view code);

// {"code": user code, "expires_in": seconds, "interval": seconds}.
nlohmann::json login_code_answer(const Grant& grant);

// Drops any earlier challenge, refuses with 409 "session_changed" while the
// service still accepts the stored session, then fetches and checks a new
// grant and makes it the live challenge: the `login_code_answer`.
boost::asio::awaitable<OpResult> begin_login(Desktop& desktop);

// Opens the live challenge's verification page: null, 400
// "invalid_device_code" without a live challenge, 503 "browser_unavailable".
boost::asio::awaitable<OpResult> open_login(Desktop& desktop);

// One poll of the token route, no sooner than the grant's interval after the
// previous one and never two at once (428 "authorization_pending" without a
// request). A granted session is committed on the blocking pool while the
// same challenge is current, then the runtime is woken with it: null.
boost::asio::awaitable<OpResult> poll_login(Desktop& desktop);

// `cancel_pending_login` as an operation: null or 409 "session_changed".
boost::asio::awaitable<OpResult> cancel_login(Desktop& desktop);

// Drops a pending device sign-in: 409 "session_changed" when one has already
// committed a session (nothing changes then). Also called by the reopen gate.
std::expected<void, ErrorReply> cancel_pending_login(Desktop& desktop);

// Writes the session to the store while it still has `expected` and
// `still_current` agrees: committed or not; 500
// "private_session_unavailable" when the store fails or refuses the session.
std::expected<bool, ErrorReply> store_device_session(const RuntimeConfig& config,
                                                     const Session& session,
                                                     const StoreRevision& expected,
                                                     StillCurrent still_current);

// The commit's still-current test: takes "login lock" (after releasing a hold
// already in `holder`); when the generation is still `generation` and the
// challenge is live at `now` (read under the lock) the hold goes into
// `holder`, so that the lock stays held through the replacement of the
// session file, and the answer is true. Otherwise the lock is released.
bool is_login_current(LoginStateLock& login_state, std::uint64_t generation,
                      std::optional<LoginHold>& holder, const MonotonicClockReader& now);

// Commits a granted session (runs on the blocking pool) and settles the
// sign-in state when the generation is still `generation`: the challenge is
// dropped and `completed` tells whether the session was committed. Answers
// the session; 400 "invalid_device_code" when the challenge was no longer
// current; the store's failure; 409 "session_changed" when the store changed
// since the challenge began.
std::expected<Session, ErrorReply> finish_device_login(
    Session session, RuntimeConfig config, std::shared_ptr<const StoreRevision> store_revision,
    std::shared_ptr<LoginStateLock> login_state, std::uint64_t generation,
    MonotonicClockReader now);

}  // namespace orvek
