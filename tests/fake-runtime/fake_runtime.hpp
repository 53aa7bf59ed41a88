#pragma once

// A stand-in for the local runtime: it listens on the socket the program
// derives for a runtime state folder, answers the identity request and
// scripted answers (see scenario.hpp), records every request and can
// misbehave. In tests it runs on a thread of its own; the executable runs it
// on the main thread.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fake-runtime/scenario.hpp"

namespace orvek::fake {

// One request as the fake received it.
struct RecordedRequest {
    std::size_t connection = 0;  // 1 for the first accepted connection, and so on
    std::string method;
    std::string target;
    HeaderList headers;  // names as sent, in order
    std::string body;
};

class FakeRuntime {
  public:
    // Creates the state folder when missing (owner-only), replaces a stale
    // socket file and listens. Fails with a description.
    static std::expected<std::unique_ptr<FakeRuntime>, std::string> create(
        const std::filesystem::path& state_dir, Scenario scenario);

    ~FakeRuntime();
    FakeRuntime(const FakeRuntime&) = delete;
    FakeRuntime& operator=(const FakeRuntime&) = delete;

    // Serves on a thread of its own until destroyed (in-process tests).
    void start();
    // Serves on the calling thread until SIGINT or SIGTERM (the executable).
    // Each SIGHUP calls `on_hangup` on the serving thread, when given.
    void run_until_signal(std::function<void()> on_hangup = {});

    // Called for every request as it is recorded, on the serving thread.
    void on_request(std::function<void(const RecordedRequest&)> listener);

    // Replaces the script; route sequences start over.
    void set_scenario(Scenario scenario);
    // Lets every answer held under `name` go, now and later.
    void release(std::string_view name);
    // Starts accepting connections when the scenario said "paused".
    void resume_accepting();

    std::vector<RecordedRequest> requests() const;
    // Requests other than the identity request.
    std::vector<RecordedRequest> requests_after_identity() const;
    // Waits until at least `count` requests (identity requests included)
    // were recorded, or `patience` passed.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds patience) const;
    std::size_t connections() const;
    // Connections whose client end was seen closing (end of file).
    std::size_t client_hangups() const;
    // Waits until at least `count` hang-ups were seen, or `patience` passed.
    bool wait_for_hangups(std::size_t count, std::chrono::milliseconds patience) const;

    pid_t pid() const;
    const std::filesystem::path& socket_path() const;

    struct State;

  private:
    explicit FakeRuntime(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace orvek::fake
