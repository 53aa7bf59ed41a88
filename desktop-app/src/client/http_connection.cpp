#include "client/http_connection.hpp"

#include <poll.h>

#include <optional>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace orvek {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

template <typename T>
using Channel = asio::experimental::channel<void(error_code, T)>;

// The state shared by the connection task and the exchange. Both run on the
// socket's executor, one step at a time, so plain members suffice.
class HttpConnection {
public:
    HttpConnection(RuntimeSocketStream socket, std::size_t body_limit)
        : socket(std::move(socket)),
          body_limit(body_limit),
          requests(this->socket.get_executor(), 1),
          heads(this->socket.get_executor(), 1),
          bodies(this->socket.get_executor(), 1) {}

    // Stops everything: waits on the channels end with an error, the socket
    // closes and the task, at its next step, ends.
    void stop() {
        accepting = false;
        requests.cancel();
        requests.close();
        heads.cancel();
        heads.close();
        bodies.cancel();
        bodies.close();
        error_code ignored;
        socket.close(ignored);
    }

    RuntimeSocketStream socket;
    boost::beast::flat_buffer buffer;
    std::size_t body_limit;
    // False once the connection takes no further request.
    bool accepting = true;
    // False once the task has ended; a receive then only takes what the task
    // left behind.
    bool task_running = true;
    Channel<OutgoingRequest> requests;
    Channel<AnswerHead> heads;
    Channel<std::string> bodies;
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

// Takes what is waiting on `channel`, or waits for it while the task runs.
template <typename T>
asio::awaitable<std::expected<T, error_code>> receive(HttpConnection& connection,
                                                      Channel<T>& channel) {
    if (!connection.task_running) {
        std::optional<std::expected<T, error_code>> taken;
        channel.try_receive([&](error_code ec, T value) {
            if (ec) {
                taken.emplace(std::unexpected(ec));
            } else {
                taken.emplace(std::move(value));
            }
        });
        if (taken) co_return std::move(*taken);
        co_return std::unexpected(make_error_code(asio::error::not_connected));
    }
    auto [ec, value] = co_await channel.async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return std::unexpected(ec);
    co_return std::move(value);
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
    parser.body_limit(connection.body_limit);
    parser.skip(head_only);
    if (!ec) {
        co_await http::async_read_header(connection.socket, connection.buffer, parser,
                                         asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec) {
        connection.accepting = false;
        co_await connection.heads.async_send(ec, AnswerHead{}, asio::use_awaitable);
        co_return;
    }
    // Decided before the head is handed over, so the exchange never offers a
    // request to a connection that is about to end.
    if (!request_keeps_open || !parser.keep_alive()) connection.accepting = false;
    AnswerHead head{parser.get().result_int(), http::fields(parser.get())};
    co_await connection.heads.async_send(error_code{}, std::move(head), asio::use_awaitable);

    co_await http::async_read(connection.socket, connection.buffer, parser,
                              asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        connection.accepting = false;
        co_await connection.bodies.async_send(ec, std::string{}, asio::use_awaitable);
        co_return;
    }
    co_await connection.bodies.async_send(error_code{}, std::move(parser.get().body()),
                                          asio::use_awaitable);
}

}  // namespace

asio::awaitable<void> drive_connection(std::shared_ptr<HttpConnection> connection) {
    try {
        while (connection->accepting) {
            auto request = co_await connection->requests.async_receive(asio::use_awaitable);
            co_await serve_request(*connection, std::move(request));
        }
    } catch (...) {
        // Stopped by the guard, or a failure of the connection: the exchange
        // learns of it from its own failed receive.
    }
    connection->accepting = false;
    connection->task_running = false;
    // Wake a receive that waits for something the task will never send; what
    // the task did send stays in the channels.
    connection->heads.cancel();
    connection->bodies.cancel();
    error_code ignored;
    connection->socket.close(ignored);
}

asio::awaitable<std::expected<std::string, error_code>> AnswerBody::collect() {
    return receive<std::string>(*connection_, connection_->bodies);
}

bool RequestSender::ready() const {
    auto& connection = *connection_;
    if (!connection.accepting || !connection.task_running || !connection.socket.is_open()) {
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

asio::awaitable<std::expected<AnswerHead, error_code>> RequestSender::send(OutgoingRequest request) {
    auto& connection = *connection_;
    if (!connection.accepting || !connection.task_running) {
        co_return std::unexpected(make_error_code(asio::error::not_connected));
    }
    if (!connection.requests.try_send(error_code{}, std::move(request))) {
        co_return std::unexpected(make_error_code(asio::error::not_connected));
    }
    co_return co_await receive<AnswerHead>(connection, connection.heads);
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
