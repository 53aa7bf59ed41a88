// One runtime request against the in-process fake runtime, next to its
// floor: a plain client (blocking calls, no checks, no Asio) that makes the
// same connection, the same identity request and the same request, byte for
// byte, against the same fake, in the same run. Prints both times and their
// ratio. Also measures one signed-in request (the gate's session resolution,
// then one guarded request) and counts how often it opens the session file.
//
// Run: scripts/bench-client (pinned, several runs, medians, and the counted
// run that gives the syscalls per request), or by hand:
//   build/bin/client_benchmark [--floor-first] [benchmark flags]
//   build/bin/client_benchmark --count N   (N requests of each kind between
//       marker calls, for a syscall tracer; see scripts/bench-client)
//
// Targets (figures to read, not checks): the request at most 1.3 times the
// floor, at most 25 client syscalls per request, one session-file open per
// signed-in operation.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/session_identity.hpp"
#include "client/daemon_request.hpp"
#include "client/session_revision.hpp"
#include "fake-runtime/fake_runtime.hpp"
#include "ipc/session_store.hpp"
#include "model/date_time.hpp"

namespace {

using namespace orvek;

constexpr std::string_view kApiBase = "https://api.quendral.example";
constexpr std::string_view kToken = "hmn1_benchmarktoken";

// A fresh owner-only folder, removed at exit.
struct Folder {
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvek-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::filesystem::path path;
};

// The fake runtime answering GET /v1/me, and a stored session of a person.
class Setup {
  public:
    Setup() {
        fake::Scenario scenario;
        fake::Route route;
        route.method = "GET";
        route.path = "/v1/me";
        route.answers.push_back(fake::Answer{});
        route.answers.back().json = nlohmann::json{{"id", "usr_0123456789abcdef0123456789abcdef"}};
        scenario.routes.push_back(route);
        auto made = fake::FakeRuntime::create(state_.path, scenario);
        if (!made) {
            std::cerr << "fake runtime: " << made.error() << "\n";
            std::abort();
        }
        runtime_ = std::move(*made);
        runtime_->start();

        config_ = RuntimeConfig{state_.path,
                                std::string(kApiBase),
                                std::make_shared<const std::filesystem::path>(sessions_.path),
                                {}};
        const Session session{std::string(kToken), *checked_add_seconds(Instant::now(), 86400)};
        auto always = [] { return true; };
        auto written = write_human_session(sessions_.path, kApiBase, session, std::nullopt, always);
        if (!written || !*written) std::abort();
        revision_ = current_revision(config_).value();

        address_.sun_family = AF_UNIX;
        const std::string socket = runtime_->socket_path().string();
        if (socket.size() >= sizeof(address_.sun_path)) std::abort();
        std::memcpy(address_.sun_path, socket.c_str(), socket.size() + 1);
    }

    const RuntimeConfig& config() const { return config_; }
    const std::string& revision() const { return revision_; }
    const sockaddr_un& address() const { return address_; }
    const std::filesystem::path& session_folder() const { return sessions_.path; }
    std::string session_file_name() const {
        return session_file_path(sessions_.path, kApiBase).filename().string();
    }

  private:
    Folder state_;
    Folder sessions_;
    std::unique_ptr<fake::FakeRuntime> runtime_;
    RuntimeConfig config_;
    std::string revision_;
    sockaddr_un address_{};
};

Setup& setup() {
    static Setup instance;
    return instance;
}

// ---- the request under test -----------------------------------------------

bool one_daemon_request(boost::asio::io_context& io, const RuntimeConfig& config) {
    std::optional<DaemonResult> result;
    boost::asio::co_spawn(
        io,
        daemon_request(config, "GET", "/v1/me", std::nullopt, std::string(kToken), false,
                       std::nullopt),
        [&result](std::exception_ptr, DaemonResult answer) { result = std::move(answer); });
    io.restart();
    io.run();
    return result && *result;
}

// The gate's session resolution and one request on its behalf.
bool one_signed_in_request(boost::asio::io_context& io, const Setup& s) {
    auto context = resolve_session(s.config(), s.revision());
    if (!context) return false;
    std::optional<DaemonResult> result;
    boost::asio::co_spawn(
        io,
        guarded_request(std::move(*context), "GET", "/v1/me", std::nullopt, false, std::nullopt),
        [&result](std::exception_ptr, DaemonResult answer) { result = std::move(answer); });
    io.restart();
    io.run();
    return result && *result;
}

// ---- the floor ---------------------------------------------------------------

// The two requests exactly as the program sends them for GET /v1/me with a
// person's token.
const std::string kIdentityBytes = "GET /local/v1/info HTTP/1.1\r\nHost: localhost\r\n\r\n";
const std::string kRequestBytes =
    "GET /v1/me HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
    "Accept: application/json\r\nx-quendral-api-base: " +
    std::string(kApiBase) + "\r\nAuthorization: Bearer " + std::string(kToken) +
    "\r\nx-quendral-expect-actor: human\r\n\r\n";

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::write(fd, bytes.data(), bytes.size());
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads one answer whole: the head, then as many body bytes as its
// Content-Length says. Nothing in it is checked.
bool read_answer(int fd, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    std::size_t needed = 0;
    while (needed == 0 || filled < needed) {
        const ssize_t got = ::read(fd, buffer + filled, size - filled);
        if (got <= 0) return false;
        filled += static_cast<std::size_t>(got);
        if (needed != 0) continue;
        const std::string_view seen(buffer, filled);
        const auto end = seen.find("\r\n\r\n");
        if (end == std::string_view::npos) continue;
        std::size_t length = 0;
        const auto field = seen.find("Content-Length: ");
        if (field != std::string_view::npos && field < end) {
            const char* digits = buffer + field + 16;
            std::from_chars(digits, buffer + end, length);
        }
        needed = end + 4 + length;
        if (needed > size) return false;
    }
    return true;
}

bool one_plain_request(const sockaddr_un& address) {
    char buffer[8192];
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool done =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        write_all(fd, kIdentityBytes) && read_answer(fd, buffer, sizeof buffer) &&
        write_all(fd, kRequestBytes) && read_answer(fd, buffer, sizeof buffer);
    ::close(fd);
    return done;
}

// ---- timed runs ---------------------------------------------------------------

void daemon_request_against_fake(benchmark::State& state) {
    boost::asio::io_context io(1);
    for (auto _ : state) {
        if (!one_daemon_request(io, setup().config())) {
            state.SkipWithError("the request failed");
            return;
        }
    }
}

void plain_client_against_fake(benchmark::State& state) {
    for (auto _ : state) {
        if (!one_plain_request(setup().address())) {
            state.SkipWithError("the plain request failed");
            return;
        }
    }
}

void signed_in_request_against_fake(benchmark::State& state) {
    boost::asio::io_context io(1);
    for (auto _ : state) {
        if (!one_signed_in_request(io, setup())) {
            state.SkipWithError("the signed-in request failed");
            return;
        }
    }
}

// Remembers each benchmark's mean real time per iteration, for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.iterations > 0 && !run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::optional<double> time_of(const std::string& name) const {
        const auto found = times_.find(name);
        if (found == times_.end()) return std::nullopt;
        return found->second;
    }

  private:
    std::map<std::string, double> times_;
};

// ---- the counted run ------------------------------------------------------------

// A call that fails at once and that a syscall tracer shows with its text:
// the counted stretches lie between two of them.
void mark(std::string_view text) { (void)!::write(-1, text.data(), text.size()); }

// How many times the session file was opened since the last call, from an
// inotify watch on its folder.
class OpenCounter {
  public:
    OpenCounter(const std::filesystem::path& folder, std::string name)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0) std::abort();
    }
    ~OpenCounter() { ::close(fd_); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    std::size_t take() {
        std::size_t opens = 0;
        alignas(inotify_event) char buffer[16384];
        while (true) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name_ == event->name) ++opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

  private:
    int fd_;
    std::string name_;
};

int counted_run(int count) {
    Setup& s = setup();
    boost::asio::io_context io(1);
    // One of each first, so that what is kept between requests is in place.
    if (!one_daemon_request(io, s.config()) || !one_plain_request(s.address()) ||
        !one_signed_in_request(io, s)) {
        std::cerr << "a request failed\n";
        return 1;
    }
    // The requests are made one after the other by one task, as an
    // operation makes them: what is counted is the requests, not the
    // starting and ending of tasks around them.
    mark("orvek-count-begin daemon_request");
    boost::asio::co_spawn(
        io,
        [&s, count]() -> boost::asio::awaitable<void> {
            for (int i = 0; i < count; ++i) {
                (void)co_await daemon_request(s.config(), "GET", "/v1/me", std::nullopt,
                                              std::string(kToken), false, std::nullopt);
            }
        },
        boost::asio::detached);
    io.restart();
    io.run();
    mark("orvek-count-end daemon_request");
    mark("orvek-count-begin plain_client");
    for (int i = 0; i < count; ++i) (void)one_plain_request(s.address());
    mark("orvek-count-end plain_client");

    OpenCounter opens(s.session_folder(), s.session_file_name());
    for (int i = 0; i < count; ++i) (void)one_signed_in_request(io, s);
    std::cout << "session-file opens per signed-in operation: "
              << static_cast<double>(opens.take()) / count << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool floor_first = false;
    std::optional<int> count;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--floor-first") {
            floor_first = true;
        } else if (argument == "--count" && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (count) return *count > 0 ? counted_run(*count) : 2;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const auto register_request = [] {
        benchmark::RegisterBenchmark("daemon_request", daemon_request_against_fake)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    };
    const auto register_floor = [] {
        benchmark::RegisterBenchmark("plain_client", plain_client_against_fake)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    };
    if (floor_first) register_floor();
    register_request();
    if (!floor_first) register_floor();
    benchmark::RegisterBenchmark("signed_in_request", signed_in_request_against_fake)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto request = reporter.time_of("daemon_request/real_time");
    const auto floor = reporter.time_of("plain_client/real_time");
    const auto signed_in = reporter.time_of("signed_in_request/real_time");
    // The console reporter may end its table without a line break.
    std::cout << "\n";
    if (request && floor && *floor > 0) {
        std::cout << "daemon_request: " << *request << " us\n"
                  << "plain client: " << *floor << " us\n"
                  << "ratio: " << (*request / *floor) << " (target: at most 1.3)\n";
    }
    if (signed_in) std::cout << "signed-in request: " << *signed_in << " us\n";
    return 0;
}
