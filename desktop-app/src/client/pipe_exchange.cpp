#include "client/pipe_exchange.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <chrono>
#include <utility>

#include "client/daemon_info.hpp"
#include "client/exchange_replies.hpp"
#include "model/json_text.hpp"
#include "posix/runtime_socket.hpp"
#include "posix/secure_fs.hpp"

namespace orvek {

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

constexpr std::string_view kActorHeader = "x-quendral-actor";
constexpr std::string_view kErrorCodeHeader = "x-quendral-error-code";
constexpr std::size_t kMaxRelayedCode = 80;

std::unexpected<ErrorReply> failure(ErrorReply reply) { return std::unexpected(std::move(reply)); }

ErrorReply protocol_mismatch() { return make_error_reply(502, "daemon_protocol_mismatch"); }

bool is_success(unsigned status) { return status >= 200 && status <= 299; }

// An HTTP status is three digits from 100 to 599. The parser takes any three
// digits, and a status such as 0 relayed to the page would read there as a
// program that cannot be reached: such an answer is not a valid one.
bool is_http_status(unsigned status) { return status >= 100 && status <= 599; }

ErrorReply reply_for_open_failure(const LocalError& error) {
    if (error.kind() == ErrorKind::PermissionDenied) {
        return make_error_reply(403, "untrusted_daemon_peer");
    }
    return daemon_unavailable_reply();
}

// Step 1: the checked socket. The state folder's descriptors are closed as
// soon as the socket is connected and checked.
asio::awaitable<LocalResult<RuntimeSocket>> open_runtime_socket(
    const std::filesystem::path& state_dir, BusyWait busy) {
    auto folder = open_secure_dir(state_dir, /*create=*/false);
    if (!folder) co_return local_failure(std::move(folder.error()));

    // Taken once, before the first attempt: a busy failure just before it
    // still earns one more attempt.
    const auto deadline = std::chrono::steady_clock::now() + busy.window;
    asio::steady_timer pause(co_await asio::this_coro::executor);
    while (true) {
        auto socket = connect_runtime_socket(*folder);
        if (socket || !is_socket_busy(socket.error()) ||
            std::chrono::steady_clock::now() >= deadline) {
            co_return socket;
        }
        pause.expires_after(busy.retry);
        auto [waited] = co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
        if (waited) co_return local_failure(LocalError::from_errno(ECANCELED));
    }
}

// Hands the connected descriptor to Asio; on failure it is closed here.
std::expected<RuntimeSocketStream, ErrorReply> adopt_socket(const asio::any_io_executor& executor,
                                                            UniqueFd descriptor) {
    RuntimeSocketStream stream(executor);
    boost::system::error_code ec;
    stream.assign(asio::local::stream_protocol(), descriptor.get(), ec);
    if (ec) return failure(daemon_unavailable_reply());
    (void)descriptor.release();  // owned by the stream from here on
    return stream;
}

// Steps 2 to 5 on an open socket.
asio::awaitable<DaemonResult> exchange_on_socket(DaemonRequest& request, RuntimeSocketStream stream,
                                                 std::uint32_t server_pid) {
    auto client = start_http_connection(std::move(stream), kMaxAnswerBody);

    // The identity request.
    auto identity_head = co_await client.sender.send(identity_request());
    if (!identity_head) co_return failure(daemon_unavailable_reply());
    if (!is_success(identity_head->status) ||
        !header_is_exactly(identity_head->headers, kProtocolHeader, "1")) {
        co_return failure(protocol_mismatch());
    }
    auto identity = co_await read_json_body(client.sender.body());
    if (!identity) co_return failure(std::move(identity.error()));
    if (auto info = check_daemon_info(*identity, server_pid, request.path); !info) {
        co_return failure(std::move(info.error()));
    }

    // The request itself; nothing of it leaves unless all of it can.
    auto outgoing = assemble_request(request);
    request.body.reset();
    if (!outgoing) co_return failure(std::move(outgoing.error()));
    if (!client.sender.ready()) co_return failure(daemon_unavailable_reply());

    const bool keyed = request.idempotency_key.has_value();
    // With a key, a doubtful answer counts as a lost one: the caller may
    // retry with the same key, which is safe, but must not take it as refused.
    const auto doubtful = [&](ErrorReply own) {
        return failure(keyed ? unconfirmed_reply(request.method) : std::move(own));
    };

    auto head = co_await client.sender.send(std::move(*outgoing));
    if (!head) co_return failure(unconfirmed_reply(request.method));
    if (!header_is_exactly(head->headers, kProtocolHeader, "1")) {
        co_return doubtful(protocol_mismatch());
    }
    if (!is_http_status(head->status)) co_return doubtful(invalid_response_reply());
    if (!is_success(head->status)) {
        co_return failure(ErrorReply{static_cast<std::uint16_t>(head->status),
                                     relayed_error_code(head->headers)});
    }
    if (request.token && !header_is_exactly(head->headers, kActorHeader, "human")) {
        co_return doubtful(make_error_reply(502, "actor_mismatch"));
    }
    if (head->status == 204) co_return nlohmann::json(nullptr);
    auto value = co_await read_json_body(client.sender.body());
    if (!value) co_return doubtful(std::move(value.error()));
    co_return std::move(*value);
}

asio::awaitable<DaemonResult> run_exchange(DaemonRequest& request, BusyWait busy) {
    auto socket = co_await open_runtime_socket(request.state_dir, busy);
    if (!socket) co_return failure(reply_for_open_failure(socket.error()));
    auto stream = adopt_socket(co_await asio::this_coro::executor, std::move(socket->socket));
    if (!stream) co_return failure(std::move(stream.error()));
    co_return co_await exchange_on_socket(request, std::move(*stream), socket->server_pid);
}

}  // namespace

asio::awaitable<DaemonResult> exchange_over_pipe(DaemonRequest request, BusyWait busy) {
    try {
        co_return co_await run_exchange(request, busy);
    } catch (...) {
        // Cancellation of an abandoned exchange, or memory exhaustion: the
        // outcome of the request is unknown.
    }
    co_return failure(unconfirmed_reply(request.method));
}

asio::awaitable<DaemonResult> read_json_body(AnswerBody body) {
    auto bytes = co_await body.collect();
    if (!bytes || bytes->size() > kMaxAnswerBody) co_return failure(invalid_response_reply());
    auto value = parse_json_text(*bytes);
    if (!value) co_return failure(invalid_response_reply());
    co_return std::move(*value);
}

bool header_is_exactly(const http::fields& headers, std::string_view name,
                       std::string_view expected) {
    const auto [first, last] = headers.equal_range(name);
    if (first == last || std::next(first) != last) return false;
    return first->value() == expected;
}

std::string relayed_error_code(const http::fields& headers) {
    const auto [first, last] = headers.equal_range(kErrorCodeHeader);
    if (first == last || std::next(first) != last) return "request_failed";
    const std::string_view code = first->value();
    if (code.size() > kMaxRelayedCode) return "request_failed";
    for (char c : code) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_')) {
            return "request_failed";
        }
    }
    return std::string(code);
}

}  // namespace orvek
