#pragma once

// The signed-in operations the dispatcher answers itself: sync, the topic by
// id and the four lists, unread with its cache, inbox, preparations, history,
// mentions, start_dm and the read mark. Conventions: see bridge/dispatcher.hpp.

#include <boost/asio/awaitable.hpp>
#include <string_view>

#include "bridge/operation_result.hpp"
#include "client/pipe_exchange.hpp"
#include "model/operation.hpp"

namespace orvek {

// First pages of the service's lists.
inline constexpr std::string_view kTopicListPath = "/v1/topics?limit=100&participating=true";
inline constexpr std::string_view kDmListPath = "/v1/dm?limit=100";
inline constexpr std::string_view kContactListPath = "/v1/friends?limit=100";
inline constexpr std::string_view kDeviceListPath = "/v1/agent/connections?limit=100";
inline constexpr std::string_view kInboxPath = "/v1/me/inbox?limit=25";

boost::asio::awaitable<OpResult> sync(SignedInCall call);
boost::asio::awaitable<OpResult> topics(SignedInCall call, Operation::Topics payload);
boost::asio::awaitable<OpResult> dms(SignedInCall call);
boost::asio::awaitable<OpResult> contacts(SignedInCall call);
boost::asio::awaitable<OpResult> devices(SignedInCall call);
boost::asio::awaitable<OpResult> unread(SignedInCall call);
boost::asio::awaitable<OpResult> inbox(SignedInCall call, Operation::Inbox payload);
boost::asio::awaitable<OpResult> preparations(SignedInCall call, Operation::Preparations payload);
boost::asio::awaitable<OpResult> history(SignedInCall call, Operation::History payload);
boost::asio::awaitable<OpResult> mentions(SignedInCall call, Operation::Mentions payload);
boost::asio::awaitable<OpResult> start_dm(SignedInCall call, Operation::StartDm payload);
boost::asio::awaitable<OpResult> mark_read(SignedInCall call, Operation::Read payload);

// Updates the unread cache from one answer of the unread request made for
// `revision`: a count found in a success replaces the cache (whatever
// revision it held); a failure that says the session is gone (401, 403, 404,
// 410, 503 "revocation_unconfirmed") clears the cache of that revision only.
void update_unread_cache(Desktop& desktop, const std::string& revision, const DaemonResult& answer);

}  // namespace orvek
