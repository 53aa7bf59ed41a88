#pragma once

// Reading one view of a topic's discussion: its posts, one thread, the unread
// part, the unplaced posts, or the receipt of a post by its key.
// Conventions: see bridge/dispatcher.hpp.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <expected>
#include <string>

#include "bridge/operation_result.hpp"
#include "model/error_reply.hpp"
#include "model/operation.hpp"
#include "model/request_records.hpp"

namespace orvek {

// "/v1/topics/{id}/discussion?" and the query pairs view, message_id, before,
// after, key (each only when given), or 400 "invalid_request". Checked in
// this order: before and after together; the view's rules (posts, unread,
// unplaced: no message_id, no key; thread: a message_id, no key; receipt: a
// key and nothing else); the message id; the bounds (1 to 256 of A-Z, a-z,
// 0-9, "-", "_"); the key (32 of 0-9, a-f); the topic id last.
std::expected<std::string, ErrorReply> discussion_path(const TopicDiscussionRequest& request);
inline constexpr std::size_t kMaxDiscussionBoundBytes = 256;

// GET of the discussion path, never from the runtime's cache; the answer
// passes on unchanged.
boost::asio::awaitable<OpResult> topic_discussion(SignedInCall call,
                                                  Operation::TopicDiscussion payload);

}  // namespace orvek
