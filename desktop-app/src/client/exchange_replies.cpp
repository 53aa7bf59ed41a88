/*
 * Builds the fixed error replies; unconfirmed_reply matches the method case-sensitively, so "get"
 * would be answered as a request that may have taken effect.
 */
#include "client/exchange_replies.hpp"

namespace orvek {

ErrorReply daemon_unavailable_reply() { return make_error_reply(503, "daemon_unavailable"); }

ErrorReply unconfirmed_reply(std::string_view method) {
    if (method == "GET" || method == "HEAD") return daemon_unavailable_reply();
    return make_error_reply(503, "request_unconfirmed");
}

ErrorReply invalid_response_reply() { return make_error_reply(502, "invalid_response"); }

}  // namespace orvek
