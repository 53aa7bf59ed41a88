#pragma once

// One HTTP/1.1 client connection to the local runtime. A task of its own,
// `drive_connection`, is the only code that reads and writes the socket; the
// exchange talks to it through a `RequestSender` and ends it by dropping the
// `ConnectionGuard`.
//
// Threading: the socket's executor must be a strand (or a single-threaded
// context), and the code that uses the sender must run on that same
// executor. Nothing here takes a lock.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <expected>
#include <memory>

#include "client/runtime_request.hpp"

namespace orvek {

class HttpConnection;

using RuntimeSocketStream = boost::asio::local::stream_protocol::socket;

// The status line and header fields of an answer, in the order received.
struct AnswerHead {
    unsigned status = 0;
    boost::beast::http::fields headers;
};

// The body of the answer last received; the connection task collects it in
// the background, at most the connection's body limit.
class AnswerBody {
  public:
    explicit AnswerBody(std::shared_ptr<HttpConnection> connection)
        : connection_(std::move(connection)) {}
    // The whole body, or why it could not be read whole (the connection broke,
    // the body exceeded the limit, the connection ended).
    boost::asio::awaitable<std::expected<std::string, boost::system::error_code>> collect();

  private:
    std::shared_ptr<HttpConnection> connection_;
};

class RequestSender {
  public:
    explicit RequestSender(std::shared_ptr<HttpConnection> connection)
        : connection_(std::move(connection)) {}

    // Whether the connection can still take a request: the task still runs,
    // the previous answer kept the connection open and the runtime has
    // neither closed its end nor sent anything unasked.
    bool ready() const;

    // Sends one request and waits for the answer's head. A failure means the
    // request may or may not have reached the runtime.
    boost::asio::awaitable<std::expected<AnswerHead, boost::system::error_code>> send(
        OutgoingRequest request);

    // The body of the answer whose head `send` gave last.
    AnswerBody body() const { return AnswerBody(connection_); }

  private:
    std::shared_ptr<HttpConnection> connection_;
};

// Ends the connection when dropped: the task is stopped, the socket closed
// (the runtime sees end of file) and every wait on the connection released.
class ConnectionGuard {
  public:
    explicit ConnectionGuard(std::shared_ptr<HttpConnection> connection)
        : connection_(std::move(connection)) {}
    ConnectionGuard(ConnectionGuard&&) noexcept = default;
    ConnectionGuard& operator=(ConnectionGuard&&) = delete;
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;
    ~ConnectionGuard();

  private:
    std::shared_ptr<HttpConnection> connection_;
};

struct HttpClient {
    RequestSender sender;
    ConnectionGuard guard;
};

// Takes over a connected socket and starts `drive_connection` on the
// socket's executor. `body_limit` bounds every answer body.
HttpClient start_http_connection(RuntimeSocketStream socket, std::size_t body_limit);

// The connection task: sends each request the sender hands over, reads the
// answer head and body, and ends (closing the socket) after an answer that
// does not keep the connection open, when the socket fails, or when the
// guard stops it. Its own outcome is not reported; the exchange learns of a
// failure only through a failed send or a missing answer.
boost::asio::awaitable<void> drive_connection(std::shared_ptr<HttpConnection> connection);

}  // namespace orvek
