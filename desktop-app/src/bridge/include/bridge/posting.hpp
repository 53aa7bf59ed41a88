#pragma once

// Posting messages on behalf of the signed-in person (send, publish_topic),
// and the topic discussion reads. Conventions: see bridge/dispatcher.hpp.
//
// Both posts travel with an idempotency key, so that a repeated attempt
// cannot post twice, and are accepted only when the runtime answers with the
// echo of the message just written (`check_sent_message`); whether to post
// again after 503 "request_unconfirmed" is the page's decision.

#include <boost/asio/awaitable.hpp>

#include "bridge/message_post.hpp"
#include "bridge/operation_result.hpp"
#include "bridge/topic_discussion.hpp"
#include "model/operation.hpp"

namespace orvek {

// A message into a topic or a direct conversation, or to a person by
// `recipient`. The page's key is used when given; otherwise the bridge makes
// one from the desktop's random source.
boost::asio::awaitable<OpResult> send(SignedInCall call, Operation::Send payload);

// A message into a topic with the page's key (always required) and the guard
// naming the audience the writer saw, so the service can refuse a post whose
// topic changed audience meanwhile.
boost::asio::awaitable<OpResult> publish_topic(SignedInCall call, Operation::PublishTopic payload);

}  // namespace orvek
