#include "bridge/posting.hpp"

#include "bridge/not_implemented.hpp"

namespace orvek {

boost::asio::awaitable<OpResult> send(SignedInCall, Operation::Send) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> publish_topic(SignedInCall, Operation::PublishTopic) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> topic_discussion(SignedInCall, Operation::TopicDiscussion) {
    co_return std::unexpected(not_implemented_reply());
}

}  // namespace orvek
