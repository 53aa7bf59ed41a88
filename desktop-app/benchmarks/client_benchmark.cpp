// One runtime request (socket checks, identity request, request) against the
// in-process fake runtime, next to the floor it is measured against: two raw
// request/answer round trips on a plain Unix socket. Prints both and their
// ratio (the target is at most 2).
//
// Run: build/bin/client_benchmark

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "client/daemon_request.hpp"
#include "fake-runtime/fake_runtime.hpp"

namespace {

using namespace orvek;

// A fresh folder for the fake's socket, removed at exit.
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
    std::filesystem::path path;
};

void daemon_request_against_fake(benchmark::State& state) {
    Folder folder;
    fake::Scenario scenario;
    fake::Route route;
    route.method = "GET";
    route.path = "/v1/me";
    route.answers.push_back(fake::Answer{});
    route.answers.back().json = nlohmann::json{{"id", "usr_0123456789abcdef0123456789abcdef"}};
    scenario.routes.push_back(route);
    auto runtime = fake::FakeRuntime::create(folder.path, scenario);
    if (!runtime) {
        state.SkipWithError(runtime.error().c_str());
        return;
    }
    (*runtime)->start();
    const RuntimeConfig config{folder.path, "https://api.quendral.example", nullptr, {}};

    boost::asio::io_context io(1);
    for (auto _ : state) {
        std::optional<DaemonResult> result;
        boost::asio::co_spawn(
            io,
            daemon_request(config, "GET", "/v1/me", std::nullopt, "hmn1_token", false,
                           std::nullopt),
            [&result](std::exception_ptr, DaemonResult answer) { result = std::move(answer); });
        io.restart();
        io.run();
        if (!result || !*result) {
            state.SkipWithError("the request failed");
            return;
        }
        benchmark::DoNotOptimize(*result);
    }
}

// The floor: a server thread answering canned bytes on a plain Unix socket;
// the client connects and makes two request/answer round trips.
class RawServer {
  public:
    RawServer() {
        address_.sun_family = AF_UNIX;
        const auto path = (folder_.path / "raw.sock").string();
        std::strncpy(address_.sun_path, path.c_str(), sizeof(address_.sun_path) - 1);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address_), sizeof(address_)) !=
                0 ||
            ::listen(listener_, 64) != 0) {
            std::abort();
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    const sockaddr_un& address() const { return address_; }

  private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            char buffer[4096];
            for (int round = 0; round < 2; ++round) {
                if (::read(client, buffer, sizeof(buffer)) <= 0) break;
                const char answer[] =
                    "HTTP/1.1 200 OK\r\nx-quendral-daemon-protocol: 1\r\nContent-Length: "
                    "2\r\n\r\n{}";
                if (::write(client, answer, sizeof(answer) - 1) < 0) break;
            }
            ::close(client);
        }
    }

    Folder folder_;
    sockaddr_un address_{};
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

void two_raw_round_trips(benchmark::State& state) {
    RawServer server;
    const char request[] = "GET /local/v1/info HTTP/1.1\r\nHost: localhost\r\n\r\n";
    char buffer[4096];
    for (auto _ : state) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&server.address()),
                      sizeof(sockaddr_un)) != 0) {
            state.SkipWithError("connect failed");
            return;
        }
        for (int round = 0; round < 2; ++round) {
            if (::write(fd, request, sizeof(request) - 1) < 0 ||
                ::read(fd, buffer, sizeof(buffer)) <= 0) {
                state.SkipWithError("round trip failed");
                ::close(fd);
                return;
            }
        }
        ::close(fd);
    }
}

BENCHMARK(daemon_request_against_fake)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(two_raw_round_trips)->Unit(benchmark::kMicrosecond)->UseRealTime();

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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto request = reporter.time_of("daemon_request_against_fake/real_time");
    const auto raw = reporter.time_of("two_raw_round_trips/real_time");
    if (request && raw && *raw > 0) {
        std::cout << "one daemon_request: " << *request << " us\n"
                  << "two raw round trips: " << *raw << " us\n"
                  << "ratio: " << (*request / *raw) << " (target: at most 2)\n";
    }
    return 0;
}
