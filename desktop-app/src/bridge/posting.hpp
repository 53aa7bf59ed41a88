#pragma once

// Posting messages (send, publish_topic) and the topic discussion reads.
// Conventions: see bridge/dispatcher.hpp.

#include <boost/asio/awaitable.hpp>

#include "bridge/operation_result.hpp"
#include "model/operation.hpp"

namespace orvek {

boost::asio::awaitable<OpResult> send(SignedInCall call, Operation::Send payload);
boost::asio::awaitable<OpResult> publish_topic(SignedInCall call, Operation::PublishTopic payload);
boost::asio::awaitable<OpResult> topic_discussion(SignedInCall call,
                                                  Operation::TopicDiscussion payload);

}  // namespace orvek
