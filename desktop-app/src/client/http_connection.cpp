#include "client/http_connection.hpp"

#include <poll.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <optional>
#include <string>
#include <utility>

namespace orvek {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

// A one-value mailbox between the exchange and the connection task. The two
// strictly take turns, so one value at a time is all it ever holds. A taker
// waits on a timer that never expires; putting a value or closing the slot
// cancels that wait. Asio's per-operation cancellation of the wait (an
// abandoned exchange) ends the take with operation_aborted.
template <typename T>
class Slot {
  public:
    using Result = std::expected<T, error_code>;

    explicit Slot(const asio::any_io_executor& executor)
        : signal_(executor, asio::steady_timer::time_point::max()) {}

    void put(Result value) {
        value_.emplace(std::move(value));
        signal_.cancel();
    }

    // After the values already put, every take gives `reason`.
    void close(error_code reason) {
        if (!closed_) closed_ = reason;
        signal_.cancel();
    }

    asio::awaitable<Result> take() {
        if (!value_ && !closed_) {
            signal_.expires_at(asio::steady_timer::time_point::max());
            co_await signal_.async_wait(asio::as_tuple(asio::use_awaitable));
        }
        if (value_) {
            Result taken = std::move(*value_);
            value_.reset();
            co_return taken;
        }
        // Neither put nor closed: the wait itself was cancelled.
        co_return std::unexpected(
            closed_.value_or(make_error_code(asio::error::operation_aborted)));
    }

  private:
    asio::steady_timer signal_;
    std::optional<Result> value_;
    std::optional<error_code> closed_;
};

// The state shared by the connection task and the exchange. Both run on the
// socket's executor, one step at a time, so plain members suffice.
class HttpConnection {
  public:
    HttpConnection(RuntimeSocketStream socket, std::size_t body_limit)
        : socket(std::move(socket)),
          body_limit(body_limit),
          requests(this->socket.get_executor()),
          heads(this->socket.get_executor()),
          bodies(this->socket.get_executor()) {}

    // Ends the connection from the exchange's side: every wait ends, the
    // socket closes and the task, at its next step, ends.
    void stop() {
        accepting = false;
        const auto stopped = make_error_code(asio::error::operation_aborted);
        requests.close(stopped);
        heads.close(stopped);
        bodies.close(stopped);
        error_code ignored;
        socket.close(ignored);
    }

    RuntimeSocketStream socket;
    boost::beast::flat_buffer buffer;
    std::size_t body_limit;
    // False once the connection takes no further request.
    bool accepting = true;
    Slot<OutgoingRequest> requests;
    Slot<AnswerHead> heads;
    Slot<std::string> bodies;
};

namespace {

http::request<http::string_body> to_message(OutgoingRequest& request) {
    http::request<http::string_body> message;
    message.version(11);
    message.method_string(request.method);
    message.target(request.target);
    // Beast writes fields in the order they were added.
    for (const auto& [name, value] : request.headers) message.insert(name, value);
    message.body() = std::move(request.body);
    return message;
}

// One request and its answer. The head goes to the exchange as soon as it is
// read; the body follows once it is complete.
asio::awaitable<void> serve_request(HttpConnection& connection, OutgoingRequest request) {
    const bool head_only = request.method == "HEAD";
    auto message = to_message(request);
    const bool request_keeps_open = message.keep_alive();

    error_code ec;
    co_await http::async_write(connection.socket, message,
                               asio::redirect_error(asio::use_awaitable, ec));
    http::response_parser<http::string_body> parser;
    // Beast would refuse a long Content-Length already with the head; the
    // limit belongs to the body, so it is set once the head has been read.
    parser.body_limit(boost::none);
    parser.skip(head_only);
    if (!ec) {
        co_await http::async_read_header(connection.socket, connection.buffer, parser,
                                         asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec) {
        connection.accepting = false;
        connection.heads.put(std::unexpected(ec));
        co_return;
    }
    // Decided before the head is handed over, so the exchange never offers a
    // request to a connection that is about to end.
    if (!request_keeps_open || !parser.keep_alive()) connection.accepting = false;
    AnswerHead head{parser.get().result_int(), http::fields(parser.get())};
    connection.heads.put(std::move(head));

    if (const auto length = parser.content_length(); length && *length > connection.body_limit) {
        connection.accepting = false;
        connection.bodies.put(std::unexpected(make_error_code(http::error::body_limit)));
        co_return;
    }
    parser.body_limit(connection.body_limit);
    co_await http::async_read(connection.socket, connection.buffer, parser,
                              asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        connection.accepting = false;
        connection.bodies.put(std::unexpected(ec));
        co_return;
    }
    connection.bodies.put(std::move(parser.get().body()));
}

}  // namespace

asio::awaitable<void> drive_connection(std::shared_ptr<HttpConnection> connection) {
    try {
        while (connection->accepting) {
            auto request = co_await connection->requests.take();
            if (!request) break;  // stopped by the guard
            co_await serve_request(*connection, std::move(*request));
        }
    } catch (...) {
        // A failure of the connection is not reported: the exchange learns of
        // it when its own take finds the slot closed.
    }
    connection->accepting = false;
    // What the task did put stays there; a take after it finds the end.
    const auto ended = make_error_code(asio::error::not_connected);
    connection->heads.close(ended);
    connection->bodies.close(ended);
    error_code ignored;
    connection->socket.close(ignored);
}

asio::awaitable<std::expected<std::string, error_code>> AnswerBody::collect() {
    const auto connection = connection_;  // kept alive across the wait
    co_return co_await connection->bodies.take();
}

bool RequestSender::ready() const {
    auto& connection = *connection_;
    if (!connection.accepting || !connection.socket.is_open()) {
        return false;
    }
    // Between two requests the runtime has nothing to say: bytes waiting, or
    // its end closed, mean the connection is over.
    if (connection.buffer.size() != 0) return false;
    pollfd idle{connection.socket.native_handle(), POLLIN | POLLRDHUP, 0};
    const int polled = ::poll(&idle, 1, 0);
    if (polled < 0 || (polled > 0 && idle.revents != 0)) {
        connection.accepting = false;
        return false;
    }
    return true;
}

asio::awaitable<std::expected<AnswerHead, error_code>> RequestSender::send(
    OutgoingRequest request) {
    auto& connection = *connection_;
    if (!connection.accepting) {
        co_return std::unexpected(make_error_code(asio::error::not_connected));
    }
    connection.requests.put(std::move(request));
    co_return co_await connection.heads.take();
}

ConnectionGuard::~ConnectionGuard() {
    if (connection_) connection_->stop();
}

HttpClient start_http_connection(RuntimeSocketStream socket, std::size_t body_limit) {
    auto executor = socket.get_executor();
    auto connection = std::make_shared<HttpConnection>(std::move(socket), body_limit);
    asio::co_spawn(executor, drive_connection(connection), asio::detached);
    return HttpClient{RequestSender(connection), ConnectionGuard(connection)};
}

}  // namespace orvek
