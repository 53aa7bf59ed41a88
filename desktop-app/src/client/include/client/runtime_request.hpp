#pragma once

// One request to the local runtime: what it is made of, and the exact HTTP
// messages that carry it (the identity request and the request itself).

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/error_reply.hpp"

namespace orvek {

// The Host header of both requests on a runtime connection: the name the
// runtime answers to.
inline constexpr std::string_view kRuntimeHost = "localhost";

// The runtime's protocol header, which every answer must carry once with "1".
inline constexpr std::string_view kProtocolHeader = "x-quendral-daemon-protocol";

// What one runtime request is made of. The exchange takes the body over.
struct DaemonRequest {
    std::optional<nlohmann::json> body;  // none: no body and no Content-Type
    std::string method;                  // a valid HTTP method (checked by the caller)
    std::string path;                    // under "/v1/" or "/local/v1/", with its query
    std::filesystem::path state_dir;     // the runtime state folder; names the socket
    std::string api_base;                // sent in x-quendral-api-base
    std::optional<std::string> token;    // a person's bearer token
    bool local_read = false;             // answer from the runtime's local snapshot
    // Sent in idempotency-key. Its presence also makes every failure after
    // the request went out an unconfirmed outcome rather than a refusal.
    std::optional<std::string> idempotency_key;
};

// An HTTP/1.1 request exactly as it goes out: header fields in this order,
// and the body (empty for none).
struct OutgoingRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// A method name: one or more of the characters HTTP allows in a token.
bool is_http_method(std::string_view text) noexcept;

// A request target this program sends: "/" followed by visible ASCII only
// (no blank, control character, byte above 0x7E or "#").
bool is_request_target(std::string_view text) noexcept;

// A header value HTTP allows: no control character other than the
// horizontal tab, and no DEL.
bool is_header_value(std::string_view text) noexcept;

// The request as it goes over the socket: the request line with HTTP/1.1,
// each header field as "name: value" in order, an empty line, the body.
std::string wire_bytes(const OutgoingRequest& request);

// GET "/local/v1/info" with exactly one header, Host, and no body; without a
// Connection header the connection stays open for the request that follows.
OutgoingRequest identity_request();

// The request itself: `method` and `path`, then in this order Host,
// "Connection: close", "Accept: application/json", x-quendral-api-base,
// with a token "Authorization: Bearer {token}" and
// "x-quendral-expect-actor: human", with `local_read`
// "x-quendral-local-read: snapshot", with a key "idempotency-key", with a
// body "Content-Type: application/json". A body goes as compact JSON with its
// Content-Length; a POST or PUT without body says "Content-Length: 0".
// A target or header value that HTTP does not allow, or a body that cannot be
// written as JSON text, is 400 "invalid_request": nothing may be sent then.
std::expected<OutgoingRequest, ErrorReply> assemble_request(const DaemonRequest& request);

}  // namespace orvek
