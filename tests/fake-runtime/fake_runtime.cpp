/*
 * Serves scripted HTTP answers on a Unix socket and records the requests it reads, so that tests
 * can steer and observe a client. A runtime is created with its socket already listening, then
 * served either by its own thread or by the caller's until a signal. Each accepted connection gets
 * a coroutine that reads a request, records it, picks an answer, waits out its delay and gate, and
 * delivers it whole, cut short or not at all. The scenario, records and counters are shared with
 * the test thread under one mutex; gates belong to the serving thread and are opened by work
 * posted to it.
 */
#include "fake-runtime/fake_runtime.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "fake-runtime/living_demo.hpp"
#include "posix/runtime_socket.hpp"
#include "posix/secure_fs.hpp"
#include "posix/unique_fd.hpp"

namespace orvek::fake {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Socket = asio::local::stream_protocol::socket;

namespace {

// Beast limits request bodies to 1 MiB by default, so larger uploads need this raised limit of 64
// MiB.
constexpr std::size_t kRequestBodyLimit = 64 * 1024 * 1024;

// A named barrier that answers wait at until a test opens it. Touched only on
// the serving thread.
struct Gate {
    // Once opened, a gate stays open: later arrivals pass straight through, also after a new
    // scenario is set.
    bool open = false;
    std::vector<std::shared_ptr<asio::steady_timer>> waiters;
};

// The name is compared with same_header_name, the value byte for byte.
bool has_header(const HeaderList& headers, std::string_view name, std::string_view value) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return same_header_name(header.first, name) && header.second == value;
    });
}

bool answers_without_body(unsigned status) {
    return status < 200 || status == 204 || status == 304;
}

}  // namespace

struct FakeRuntime::State {
    // Declared first so that it outlives every I/O object below.
    asio::io_context io{1};
    std::optional<asio::local::stream_protocol::acceptor> acceptor;
    // Kept open for the life of the runtime, so that the destructor can remove the socket through
    // the same descriptor.
    std::optional<SecureDir> folder;
    std::string socket_name;
    std::filesystem::path socket_path;
    pid_t pid = ::getpid();

    // Shared with the test thread.
    mutable std::mutex mutex;
    // Signalled after a change to records or hangups; the wait functions recheck their count under
    // the mutex.
    mutable std::condition_variable changed;
    Scenario scenario;
    std::optional<LivingDemo> living;    // in living mode, what was written
    // Runs parallel to scenario.routes, so both must be replaced under the same lock.
    std::vector<std::size_t> positions;  // the next answer of each route
    std::vector<RecordedRequest> records;
    std::size_t connections = 0;
    std::size_t hangups = 0;
    std::function<void(const RecordedRequest&)> listener;

    // Serving thread only.
    std::map<std::string, Gate, std::less<>> holds;
    Gate accepting;

    // The timer never expires by itself; it serves as an event that open() fires by cancelling it.
    // as_tuple turns the resulting operation_aborted into a plain value, where it would otherwise
    // be thrown into the coroutine.
    asio::awaitable<void> pass(Gate& gate) {
        if (gate.open) co_return;
        auto waiter =
            std::make_shared<asio::steady_timer>(io, asio::steady_timer::time_point::max());
        gate.waiters.push_back(waiter);
        co_await waiter->async_wait(asio::as_tuple(asio::use_awaitable));
    }

    static void open(Gate& gate) {
        gate.open = true;
        // Cancelling only queues the wake-ups. Each waiting coroutine holds its own reference to
        // its timer, so the list can be cleared at once.
        for (auto& waiter : gate.waiters) waiter->cancel();
        gate.waiters.clear();
    }

    std::size_t note_connection() {
        std::lock_guard lock(mutex);
        return ++connections;
    }

    void note_hangup() {
        {
            std::lock_guard lock(mutex);
            ++hangups;
        }
        changed.notify_all();
    }

    void record(const RecordedRequest& request) {
        std::function<void(const RecordedRequest&)> notify;
        {
            std::lock_guard lock(mutex);
            records.push_back(request);
            // The listener is copied under the lock but called outside it, so it may call
            // requests() or set_scenario() without deadlocking on the mutex.
            notify = listener;
        }
        if (notify) notify(request);
        changed.notify_all();
    }

    // The answer for a request, with the identity body filled in.
    Answer pick(const RecordedRequest& request) {
        // The lock covers the whole choice, so set_scenario cannot swap the routes between reading
        // a position and copying the answer.
        std::lock_guard lock(mutex);
        // Identity comes before living mode and the routes, so a route for this target is never
        // reached. The standard body is filled in only when the script gives neither json nor
        // raw_body.
        if (request.method == "GET" && request.target == "/local/v1/info") {
            Answer answer = scenario.identity.answer;
            if (!answer.json && !answer.raw_body) {
                answer.json = identity_body(scenario.identity, pid);
            }
            return answer;
        }
        // Living mode may decline a request, which then falls through to the scripted routes.
        if (living) {
            if (auto answer = living->answer(request, std::chrono::system_clock::now())) {
                return std::move(*answer);
            }
        }
        for (std::size_t i = 0; i < scenario.routes.size(); ++i) {
            const Route& route = scenario.routes[i];
            if (!route_matches(route, request.method, request.target)) continue;
            // The last answer repeats once the list is used up: with two answers, successive
            // requests get indexes 0, 1, 1, 1. A route needs at least one answer for this to hold.
            const std::size_t at = std::min(positions[i]++, route.answers.size() - 1);
            return route.answers[at];
        }
        return scenario.fallback;
    }

    asio::awaitable<void> wait_for_hangup(Socket& socket) {
        std::array<char, 512> scratch{};
        while (true) {
            auto [ec, n] = co_await socket.async_read_some(asio::buffer(scratch),
                                                           asio::as_tuple(asio::use_awaitable));
            if (ec) {
                // Only an orderly close by the client is counted; a reset or another read error
                // ends the wait without a count.
                if (ec == asio::error::eof) note_hangup();
                co_return;
            }
        }
    }

    asio::awaitable<void> serve(Socket socket, std::size_t connection);
    asio::awaitable<void> accept_connections();
};

namespace {

http::response<http::string_body> build_response(const Answer& answer,
                                                 const RecordedRequest& request, bool closing) {
    http::response<http::string_body> response;
    response.version(11);
    response.result(answer.status);
    // insert adds a line for each value where set would replace the last one, so a script can send
    // this header several times or, with no values, leave it out.
    for (const auto& value : answer.protocol_header) {
        response.insert("x-quendral-daemon-protocol", value);
    }
    // A scripted actor list takes over completely, even when it is empty and so sends no header.
    // Without one, "human" is returned only to a request that expects it.
    if (answer.actor_header) {
        for (const auto& value : *answer.actor_header) response.insert("x-quendral-actor", value);
    } else if (has_header(request.headers, "x-quendral-expect-actor", "human")) {
        response.insert("x-quendral-actor", "human");
    }
    if (answer.error_code) response.insert("x-quendral-error-code", *answer.error_code);
    for (const auto& [name, value] : answer.headers) response.insert(name, value);
    if (closing) response.insert(http::field::connection, "close");
    // json wins over raw_body when both are set, and its content type is added only if the
    // script's headers did not already bring one.
    if (answer.json) {
        response.body() = answer.json->dump();
        if (response.find(http::field::content_type) == response.end()) {
            response.insert(http::field::content_type, "application/json");
        }
    } else if (answer.raw_body) {
        response.body() = *answer.raw_body;
    }
    // The length is taken from the complete body, which the truncated delivery relies on. For
    // statuses such as 204 a scripted body is dropped, since bytes after the header would be read
    // as the next answer.
    if (!answers_without_body(answer.status)) {
        response.insert(http::field::content_length, std::to_string(response.body().size()));
    } else {
        response.body().clear();
    }
    return response;
}

}  // namespace

asio::awaitable<void> FakeRuntime::State::serve(Socket socket, std::size_t connection) {
    // Lives across requests because a read may take in bytes of the next request, which the next
    // turn must find here.
    boost::beast::flat_buffer buffer;
    while (true) {
        // A parser handles a single message, so each turn needs a fresh one.
        http::request_parser<http::string_body> parser;
        parser.body_limit(kRequestBodyLimit);
        auto [read_error, read_bytes] =
            co_await http::async_read(socket, buffer, parser, asio::as_tuple(asio::use_awaitable));
        if (read_error) {
            // These errors mean that the client closed between requests. A close in the middle of
            // a message is reported as a different error and is not counted.
            if (read_error == http::error::end_of_stream || read_error == asio::error::eof) {
                note_hangup();
            }
            co_return;
        }
        const auto& message = parser.get();
        RecordedRequest request{connection,
                                std::string(message.method_string()),
                                std::string(message.target()),
                                {},
                                message.body()};
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
        }
        // Recorded before the answer is chosen or delayed, so a test can wait for the request
        // while its answer is still held back.
        record(request);
        const Answer answer = pick(request);

        if (answer.delay.count() > 0) {
            asio::steady_timer delay(io, answer.delay);
            co_await delay.async_wait(asio::as_tuple(asio::use_awaitable));
        }
        // The gate is created on first use by either side, so a release that comes before the
        // request leaves it open in advance. The reference stays valid during the wait because map
        // insertions do not move existing entries.
        if (answer.hold) co_await pass(holds[*answer.hold]);

        boost::system::error_code ignored;
        switch (answer.delivery) {
            case Delivery::CloseBeforeAnswer:
                socket.close(ignored);
                co_return;
            case Delivery::NoAnswer:
                co_await wait_for_hangup(socket);
                co_return;
            // The header announces the full length but only half the body follows: for 10 bytes, 5
            // are sent before the close.
            case Delivery::TruncatedBody: {
                auto response = build_response(answer, request, true);
                http::response_serializer<http::string_body> head(response);
                co_await http::async_write_header(socket, head,
                                                  asio::as_tuple(asio::use_awaitable));
                const auto& body = response.body();
                co_await asio::async_write(socket, asio::buffer(body.data(), body.size() / 2),
                                           asio::as_tuple(asio::use_awaitable));
                socket.close(ignored);
                co_return;
            }
            case Delivery::Answer:
            case Delivery::CloseAfterAnswer:
                break;
        }
        const bool closing = answer.delivery == Delivery::CloseAfterAnswer || !message.keep_alive();
        auto response = build_response(answer, request, closing);
        auto [write_error, written] =
            co_await http::async_write(socket, response, asio::as_tuple(asio::use_awaitable));
        if (write_error || closing) {
            // Only the sending side is shut, so the client still receives the whole answer and its
            // own close can be seen and counted.
            socket.shutdown(Socket::shutdown_send, ignored);
            // The client reads to the end of the answer and hangs up.
            if (!write_error) co_await wait_for_hangup(socket);
            co_return;
        }
    }
}

asio::awaitable<void> FakeRuntime::State::accept_connections() {
    while (true) {
        // The socket listens from creation on, so while this gate is shut clients can still
        // connect and wait in the listen backlog.
        co_await pass(accepting);
        auto [ec, socket] = co_await acceptor->async_accept(asio::as_tuple(asio::use_awaitable));
        // An aborted accept or a closed acceptor ends the loop; other errors affect one attempt
        // and are retried.
        if (ec == asio::error::operation_aborted || !acceptor->is_open()) co_return;
        if (ec) continue;
        const std::size_t id = note_connection();
        asio::co_spawn(io, serve(std::move(socket), id), asio::detached);
    }
}

std::expected<std::unique_ptr<FakeRuntime>, std::string> FakeRuntime::create(
    const std::filesystem::path& state_dir, Scenario scenario) {
    auto state = std::make_shared<State>();
    auto folder = open_secure_dir(state_dir, /*create=*/true);
    if (!folder) {
        return std::unexpected("cannot open the state folder: " + folder.error().message());
    }
    state->socket_name = pipe_name(*folder);
    state->socket_path = folder->path() / state->socket_name;
    ::unlinkat(folder->fd(), state->socket_name.c_str(), 0);  // a socket left by an earlier run

    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return std::unexpected(std::string("socket: ") + std::strerror(errno));
    // Bound through the held folder descriptor, so the socket lands in the
    // folder that was checked, whatever its path is now.
    const std::string bound =
        "/proc/self/fd/" + std::to_string(folder->fd()) + "/" + state->socket_name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit too, hence >=. Going through /proc/self/fd also keeps this path
    // short when the state folder's own path is long.
    if (bound.size() >= sizeof(address.sun_path)) return std::unexpected("socket path too long");
    std::memcpy(address.sun_path, bound.c_str(), bound.size() + 1);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return std::unexpected(std::string("bind: ") + std::strerror(errno));
    }
    // The mode is set between bind and listen, so no client can connect before it applies.
    if (::fchmodat(folder->fd(), state->socket_name.c_str(), scenario.socket_mode, 0) != 0) {
        return std::unexpected(std::string("chmod: ") + std::strerror(errno));
    }
    if (::listen(listener.get(), scenario.backlog) != 0) {
        return std::unexpected(std::string("listen: ") + std::strerror(errno));
    }
    state->acceptor.emplace(state->io);
    boost::system::error_code ec;
    // Ownership moves only on success: if assign fails, the UniqueFd still closes the descriptor,
    // and after it succeeds release() prevents a second close.
    state->acceptor->assign(asio::local::stream_protocol(), listener.get(), ec);
    if (ec) return std::unexpected("assign: " + ec.message());
    (void)listener.release();

    state->folder.emplace(std::move(*folder));
    state->accepting.open = !scenario.paused;
    state->positions.assign(scenario.routes.size(), 0);
    // The positions and the living state are built from the scenario, so both must come before the
    // move below.
    if (scenario.living) state->living.emplace(scenario);
    state->scenario = std::move(scenario);
    auto* raw = state.get();
    // This only queues the accept loop; nothing runs until start() or run_until_signal() drives
    // the context. The raw pointer holds because the runtime owns the state from the next line on.
    asio::co_spawn(state->io, raw->accept_connections(), asio::detached);
    return std::unique_ptr<FakeRuntime>(new FakeRuntime(std::move(state)));
}

FakeRuntime::FakeRuntime(std::shared_ptr<State> state) : state_(std::move(state)) {}

FakeRuntime::~FakeRuntime() {
    // Stopping comes first, because the serving thread leaves run() only then and the join would
    // otherwise block. The socket name is removed once nothing is served any more.
    state_->io.stop();
    if (thread_.joinable()) thread_.join();
    if (state_->folder) ::unlinkat(state_->folder->fd(), state_->socket_name.c_str(), 0);
    // The state goes now: its I/O objects first, then the context, whose
    // destruction frees the suspended coroutines without running them.
}

void FakeRuntime::start() {
    // To be called at most once, and not together with run_until_signal(): the gates and
    // coroutines count on a single thread running the context. The pending accept loop keeps run()
    // from returning early.
    thread_ = std::thread([state = state_.get()] { state->io.run(); });
}

// Serves on the calling thread and returns after SIGINT or SIGTERM. on_hangup concerns the SIGHUP
// signal, not clients that hang up.
void FakeRuntime::run_until_signal(std::function<void()> on_hangup) {
    asio::signal_set stops(state_->io, SIGINT, SIGTERM);
    stops.async_wait([this](const boost::system::error_code&, int) { state_->io.stop(); });
    asio::signal_set hangups(state_->io, SIGHUP);
    // A signal wait fires once, so the handler arms the next one by calling this function again.
    // The captures by reference hold because run() is driven from this same frame.
    std::function<void()> await_hangup = [&] {
        hangups.async_wait([&](const boost::system::error_code& error, int) {
            if (error) return;
            if (on_hangup) on_hangup();
            await_hangup();
        });
    };
    await_hangup();
    state_->io.run();
}

// The listener runs on the serving thread, so while it blocks no connection makes progress.
void FakeRuntime::on_request(std::function<void(const RecordedRequest&)> listener) {
    std::lock_guard lock(state_->mutex);
    state_->listener = std::move(listener);
}

// Records, counters, gates and the listener carry over. The new scenario's socket_mode, backlog
// and paused have no effect, as those are read only at creation. Answers already picked are still
// delivered.
void FakeRuntime::set_scenario(Scenario scenario) {
    std::lock_guard lock(state_->mutex);
    state_->positions.assign(scenario.routes.size(), 0);
    // A new script is a new start: what was written before is gone.
    state_->living.reset();
    if (scenario.living) state_->living.emplace(scenario);
    state_->scenario = std::move(scenario);
}

void FakeRuntime::release(std::string_view name) {
    // The name is copied because the caller's text may be gone when the posted work runs. A
    // release before start() simply waits in the queue.
    asio::post(state_->io, [state = state_.get(), name = std::string(name)] {
        State::open(state->holds[name]);
    });
}

void FakeRuntime::resume_accepting() {
    asio::post(state_->io, [state = state_.get()] { State::open(state->accepting); });
}

std::vector<RecordedRequest> FakeRuntime::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

std::vector<RecordedRequest> FakeRuntime::requests_after_identity() const {
    auto all = requests();
    std::erase_if(all, [](const RecordedRequest& request) {
        return request.method == "GET" && request.target == "/local/v1/info";
    });
    return all;
}

// The count runs from creation and includes identity requests. Returns false if it is not reached
// in time.
bool FakeRuntime::wait_for_requests(std::size_t count, std::chrono::milliseconds patience) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, patience,
                                    [&] { return state_->records.size() >= count; });
}

std::size_t FakeRuntime::connections() const {
    std::lock_guard lock(state_->mutex);
    return state_->connections;
}

std::size_t FakeRuntime::client_hangups() const {
    std::lock_guard lock(state_->mutex);
    return state_->hangups;
}

// The total is cumulative, so a test that expects one more hang-up must add it to the number
// already seen.
bool FakeRuntime::wait_for_hangups(std::size_t count, std::chrono::milliseconds patience) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, patience, [&] { return state_->hangups >= count; });
}

pid_t FakeRuntime::pid() const { return state_->pid; }

const std::filesystem::path& FakeRuntime::socket_path() const { return state_->socket_path; }

}  // namespace orvek::fake
