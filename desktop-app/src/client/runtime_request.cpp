/*
 * Turns a DaemonRequest into the bytes of an HTTP/1.1 message. assemble_request checks the target,
 * sets the headers in their fixed order, dumps the body and checks the header values, so a refusal
 * comes back before there is a message to send. wire_bytes then joins the parts without checking
 * them. identity_request needs no checks, being built from constants. Nothing is kept between
 * calls.
 */
#include "client/runtime_request.hpp"

#include <algorithm>

namespace orvek {
namespace {

bool is_token_char(unsigned char c) noexcept {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
    return kSpecials.find(static_cast<char>(c)) != std::string_view::npos;
}

std::unexpected<ErrorReply> invalid_request() {
    return std::unexpected(make_error_reply(400, "invalid_request"));
}

// The compact JSON text of the body: no white space between tokens and object
// members in ascending byte order of their keys (the value keeps them sorted).
std::optional<std::string> compact_json(const nlohmann::json& value) {
    try {
        // The indent of -1 puts everything on one line, and the false leaves non-ASCII characters
        // as UTF-8 instead of escaping them.
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // a text that is not UTF-8
    }
}

}  // namespace

// The emptiness test is needed because all_of is true for an empty range. assemble_request does
// not call this, so the method must be checked before it gets there.
bool is_http_method(std::string_view text) noexcept {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return is_token_char(c); });
}

bool is_request_target(std::string_view text) noexcept {
    if (text.empty() || text.front() != '/') return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F && c != '#';
    });
}

bool is_header_value(std::string_view text) noexcept {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // The cast keeps bytes from 0x80 up allowed: as a signed char they would be negative and
        // fail the 0x20 test. Carriage return (0x0D) and line feed (0x0A) are refused.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

std::string wire_bytes(const OutgoingRequest& request) {
    std::size_t size = request.method.size() + request.target.size() + 13 + request.body.size();
    for (const auto& [name, value] : request.headers) size += name.size() + value.size() + 4;
    std::string bytes;
    bytes.reserve(size);
    bytes.append(request.method).append(" ").append(request.target).append(" HTTP/1.1\r\n");
    for (const auto& [name, value] : request.headers) {
        bytes.append(name).append(": ").append(value).append("\r\n");
    }
    bytes.append("\r\n").append(request.body);
    return bytes;
}

OutgoingRequest identity_request() {
    return OutgoingRequest{"GET", "/local/v1/info", {{"Host", std::string(kRuntimeHost)}}, {}};
}

std::expected<OutgoingRequest, ErrorReply> assemble_request(const DaemonRequest& request) {
    if (!is_request_target(request.path)) return invalid_request();

    OutgoingRequest out{request.method, request.path, {}, {}};
    auto& headers = out.headers;
    headers.emplace_back("Host", std::string(kRuntimeHost));
    headers.emplace_back("Connection", "close");
    headers.emplace_back("Accept", "application/json");
    headers.emplace_back("x-quendral-api-base", request.api_base);
    if (request.token) {
        headers.emplace_back("Authorization", "Bearer " + *request.token);
        headers.emplace_back("x-quendral-expect-actor", "human");
    }
    if (request.local_read) headers.emplace_back("x-quendral-local-read", "snapshot");
    if (request.idempotency_key) headers.emplace_back("idempotency-key", *request.idempotency_key);
    if (request.body) {
        auto text = compact_json(*request.body);
        if (!text) return invalid_request();
        out.body = std::move(*text);
        headers.emplace_back("Content-Type", "application/json");
    }
    // Beast sends header values as given; a line break in one would split
    // the request, so every value is checked before anything goes out.
    for (const auto& [name, value] : headers) {
        if (!is_header_value(value)) return invalid_request();
    }
    // Counts the bytes of the dumped text: {"a":1} gives 7. A body holding JSON null is still a
    // body and goes as the 4 bytes of null, while a GET without body gets no length.
    if (request.body || request.method == "POST" || request.method == "PUT") {
        headers.emplace_back("Content-Length", std::to_string(out.body.size()));
    }
    return out;
}

}  // namespace orvek
