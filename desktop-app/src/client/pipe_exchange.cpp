#include "client/pipe_exchange.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <mutex>
#include <utility>

#include "client/daemon_info.hpp"
#include "client/exchange_replies.hpp"
#include "model/json_text.hpp"
#include "posix/runtime_socket.hpp"
#include "posix/secure_fs.hpp"

namespace orvek {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

constexpr std::string_view kActorHeader = "x-quendral-actor";
constexpr std::string_view kErrorCodeHeader = "x-quendral-error-code";
constexpr std::size_t kMaxRelayedCode = 80;

using RuntimeSocketStream = asio::local::stream_protocol::socket;
using AnswerParser = http::response_parser<http::string_body>;
constexpr auto kAwaitResult = asio::as_tuple(asio::use_awaitable);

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

// What the exchange and its deadline share. The exchange runs on its
// caller's executor, which may have many threads, so the deadline's handler
// can run at the same time as the exchange: it touches only `expired` and,
// under `closing`, the socket's descriptor.
struct ExchangeLine {
    ExchangeLine(const asio::any_io_executor& executor, std::chrono::milliseconds limit)
        : socket(executor),
          pause(executor),
          deadline(executor),
          ends_at(std::chrono::steady_clock::now() + limit) {}

    // Makes the descriptor reachable for the deadline; false when the limit
    // has already passed (the deadline found nothing to shut then).
    bool expose() {
        {
            std::lock_guard lock(closing);
            exposed_fd = socket.native_handle();
        }
        return !expired;
    }

    // Closes the socket for good; the deadline can no longer reach it.
    void close() {
        {
            std::lock_guard lock(closing);
            exposed_fd = -1;
        }
        error_code ignored;
        socket.close(ignored);
    }

    RuntimeSocketStream socket;
    asio::steady_timer pause;  // between attempts on a busy runtime
    asio::steady_timer deadline;
    const std::chrono::steady_clock::time_point ends_at;
    std::atomic<bool> expired{false};
    std::mutex closing;
    int exposed_fd = -1;
};

// Once the limit passes, the socket is shut both ways: the runtime sees end
// of file and every wait of the exchange on the socket ends at once. The
// handler holds the line, so one already queued when the exchange ends
// still finds it.
void start_deadline(const std::shared_ptr<ExchangeLine>& line) {
    line->deadline.expires_at(line->ends_at);
    line->deadline.async_wait([line](error_code ec) {
        if (ec) return;  // cancelled: the exchange ended first
        line->expired = true;
        std::lock_guard lock(line->closing);
        if (line->exposed_fd >= 0) ::shutdown(line->exposed_fd, SHUT_RDWR);
    });
}

// Closes the socket and stops the deadline however the exchange ends.
struct LineCloser {
    ExchangeLine& line;
    ~LineCloser() {
        line.deadline.cancel();
        line.close();
    }
};

// Step 1: the checked socket. The state folder comes kept or newly walked;
// the socket file's descriptor is closed once the socket is connected.
asio::awaitable<LocalResult<RuntimeSocket>> open_runtime_socket(
    ExchangeLine& line, const std::filesystem::path& state_dir, BusyWait busy,
    KeptSecureDir& state_folder) {
    auto folder = state_folder.open(state_dir);
    if (!folder) co_return local_failure(std::move(folder.error()));

    // Taken once, before the first attempt: a busy failure just before it
    // still earns one more attempt.
    const auto deadline = std::chrono::steady_clock::now() + busy.window;
    while (true) {
        auto socket = connect_runtime_socket(**folder);
        if (socket || !is_socket_busy(socket.error()) ||
            std::chrono::steady_clock::now() >= deadline) {
            co_return socket;
        }
        // A pause never outlasts the time limit.
        line.pause.expires_at(
            std::min(std::chrono::steady_clock::now() + busy.retry, line.ends_at));
        auto [waited] = co_await line.pause.async_wait(kAwaitResult);
        if (std::chrono::steady_clock::now() >= line.ends_at) line.expired = true;
        if (waited || line.expired) co_return local_failure(LocalError::from_errno(ECANCELED));
    }
}

// Sends all of `bytes`. What the socket takes at once goes out directly (a
// request nearly always fits), the rest through Asio once there is room.
asio::awaitable<error_code> send(ExchangeLine& line, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t put = ::send(line.socket.native_handle(), bytes.data() + sent,
                                   bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
            sent += static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            co_return error_code(put < 0 ? errno : EPIPE, boost::system::system_category());
        }
    }
    if (sent == bytes.size()) co_return error_code{};
    auto [ec, written] = co_await asio::async_write(
        line.socket, asio::buffer(bytes.data() + sent, bytes.size() - sent), kAwaitResult);
    co_return ec;
}

// Reads an answer's head into `parser`; the answer to HEAD has no body.
asio::awaitable<error_code> read_head(ExchangeLine& line, beast::flat_buffer& buffer,
                                      AnswerParser& parser, bool head_only) {
    // Beast would refuse a long Content-Length already with the head; the
    // limit belongs to the body, so it is set once the head has been read.
    parser.body_limit(boost::none);
    parser.skip(head_only);
    auto [ec, read] = co_await http::async_read_header(line.socket, buffer, parser, kAwaitResult);
    co_return ec;
}

// Collects the body of the answer whose head `parser` holds (at most
// `kMaxAnswerBody` bytes) and reads it as one JSON text; a broken,
// oversized, empty or malformed body is 502 "invalid_response".
asio::awaitable<DaemonResult> read_json_body(ExchangeLine& line, beast::flat_buffer& buffer,
                                             AnswerParser& parser) {
    if (const auto length = parser.content_length(); length && *length > kMaxAnswerBody) {
        co_return failure(invalid_response_reply());
    }
    parser.body_limit(kMaxAnswerBody);
    // Usually the body came with the head: what the buffer holds is parsed
    // here, since a read would only schedule an answer that is already there.
    parser.eager(true);
    while (!parser.is_done() && buffer.size() != 0) {
        error_code parsed;
        const std::size_t used = parser.put(buffer.data(), parsed);
        buffer.consume(used);
        if (parsed == http::error::need_more || (!parsed && used == 0)) break;
        if (parsed) co_return failure(invalid_response_reply());
    }
    if (!parser.is_done()) {
        auto [ec, read] = co_await http::async_read(line.socket, buffer, parser, kAwaitResult);
        if (ec) co_return failure(invalid_response_reply());
    }
    if (parser.get().body().size() > kMaxAnswerBody) co_return failure(invalid_response_reply());
    auto value = parse_json_text(parser.get().body());
    if (!value) co_return failure(invalid_response_reply());
    co_return std::move(*value);
}

// Between two requests the runtime has nothing to say: bytes waiting, or its
// end closed, mean the connection is over.
bool is_idle(ExchangeLine& line, const beast::flat_buffer& buffer) {
    if (!line.socket.is_open() || buffer.size() != 0) return false;
    pollfd idle{line.socket.native_handle(), POLLIN | POLLRDHUP, 0};
    return ::poll(&idle, 1, 0) == 0;
}

asio::awaitable<DaemonResult> run_exchange(ExchangeLine& line, DaemonRequest& request,
                                           BusyWait busy, KeptSecureDir& state_folder) {
    // Past the time limit, or cancelled, every outcome is an unknown one.
    const auto cancellation = co_await asio::this_coro::cancellation_state;
    const auto ended = [&] {
        return line.expired || cancellation.cancelled() != asio::cancellation_type::none;
    };
    const auto unknown = [&] { return failure(unconfirmed_reply(request.method)); };

    auto opened = co_await open_runtime_socket(line, request.state_dir, busy, state_folder);
    if (ended()) co_return unknown();
    if (!opened) co_return failure(reply_for_open_failure(opened.error()));
    error_code ec;
    line.socket.assign(asio::local::stream_protocol(), opened->socket.get(), ec);
    if (ec) co_return failure(daemon_unavailable_reply());
    (void)opened->socket.release();  // owned by the stream from here on
    if (!line.expose()) co_return unknown();

    // Step 2: the identity request.
    beast::flat_buffer buffer;
    bool identity_keeps_open = false;
    {
        AnswerParser identity;
        ec = co_await send(line, wire_bytes(identity_request()));
        if (!ec) ec = co_await read_head(line, buffer, identity, false);
        if (ended()) co_return unknown();
        if (ec) co_return failure(daemon_unavailable_reply());
        const auto& head = identity.get();
        if (!is_success(head.result_int()) || !header_is_exactly(head, kProtocolHeader, "1")) {
            co_return failure(protocol_mismatch());
        }
        auto value = co_await read_json_body(line, buffer, identity);
        if (ended()) co_return unknown();
        if (!value) co_return failure(std::move(value.error()));
        if (auto info = check_daemon_info(*value, opened->server_pid, request.path); !info) {
            co_return failure(std::move(info.error()));
        }
        identity_keeps_open = identity.keep_alive();
    }

    // Step 3: the request itself; nothing of it leaves unless all of it can.
    auto outgoing = assemble_request(request);
    request.body.reset();
    if (!outgoing) co_return failure(std::move(outgoing.error()));
    if (!identity_keeps_open || !is_idle(line, buffer)) {
        co_return failure(daemon_unavailable_reply());
    }

    const bool keyed = request.idempotency_key.has_value();
    // With a key, a doubtful answer counts as a lost one: the caller may
    // retry with the same key, which is safe, but must not take it as refused.
    const auto doubtful = [&](ErrorReply own) {
        return failure(keyed ? unconfirmed_reply(request.method) : std::move(own));
    };

    // Step 4: send it and check the answer.
    AnswerParser answer;
    ec = co_await send(line, wire_bytes(*outgoing));
    if (!ec) ec = co_await read_head(line, buffer, answer, request.method == "HEAD");
    if (ended() || ec) co_return unknown();
    const auto& head = answer.get();
    const unsigned status = head.result_int();
    if (!header_is_exactly(head, kProtocolHeader, "1")) co_return doubtful(protocol_mismatch());
    if (!is_http_status(status)) co_return doubtful(invalid_response_reply());
    if (!is_success(status)) {
        co_return failure(ErrorReply{static_cast<std::uint16_t>(status), relayed_error_code(head)});
    }
    if (request.token && !header_is_exactly(head, kActorHeader, "human")) {
        co_return doubtful(make_error_reply(502, "actor_mismatch"));
    }
    if (status == 204) co_return nlohmann::json(nullptr);
    auto value = co_await read_json_body(line, buffer, answer);
    if (ended()) co_return unknown();
    if (!value) co_return doubtful(std::move(value.error()));
    co_return std::move(*value);
}

}  // namespace

asio::awaitable<DaemonResult> exchange_over_pipe(DaemonRequest request,
                                                 std::chrono::milliseconds limit, BusyWait busy,
                                                 std::shared_ptr<KeptSecureDir> state_folder) {
    try {
        auto line = std::make_shared<ExchangeLine>(co_await asio::this_coro::executor, limit);
        start_deadline(line);
        LineCloser closer{*line};
        co_return co_await run_exchange(*line, request, busy, *state_folder);
    } catch (...) {
        // Memory exhaustion, or an await after cancellation: the outcome of
        // the request is unknown.
    }
    co_return failure(unconfirmed_reply(request.method));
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
