#pragma once

// Shared helpers of the runtime-exchange tests: a private runtime state
// folder, a fake runtime on it, and a blocking way to run one request.

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "client/daemon_request.hpp"
#include "fake-runtime/fake_runtime.hpp"

namespace orvek::test {

inline constexpr std::string_view kApiBase = "https://api.quendral.example";

// A fresh owner-only folder under the system's temporary folder, removed
// with everything in it at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A scenario from its JSON text; a bad text fails the test.
fake::Scenario scenario(std::string_view json_text);

// A fake runtime serving `scenario` on the state folder, on its own thread.
std::unique_ptr<fake::FakeRuntime> start_fake(const std::filesystem::path& state_dir,
                                              fake::Scenario scenario);

// A configuration for the state folder with the product's limits.
RuntimeConfig config_for(const std::filesystem::path& state_dir);

// Runs one request to its end on an io_context driven by `threads` threads.
DaemonResult run_blocking(boost::asio::awaitable<DaemonResult> request, int threads = 1);

// daemon_request with the common arguments spelled out.
DaemonResult request(const RuntimeConfig& config, std::string method, std::string path,
                     std::optional<nlohmann::json> body = std::nullopt,
                     std::optional<std::string> token = std::nullopt,
                     std::optional<std::string> idempotency_key = std::nullopt,
                     bool local_read = false);

// An ErrorReply printed for test failure messages.
std::string describe(const DaemonResult& result);

// A test with a runtime state folder of its own and a fake runtime on it.
class FakeRuntimeTest : public ::testing::Test {
  protected:
    std::unique_ptr<fake::FakeRuntime> serve(std::string_view scenario_json) {
        return start_fake(folder_.path(), scenario(scenario_json));
    }
    RuntimeConfig config() const { return config_for(folder_.path()); }

    TempFolder folder_;
};

// A client connection that fills the backlog of a runtime that accepts
// nothing, so that the next connect finds it busy.
class BacklogFiller {
  public:
    explicit BacklogFiller(const std::filesystem::path& socket_path);
    ~BacklogFiller();
    BacklogFiller(const BacklogFiller&) = delete;
    BacklogFiller& operator=(const BacklogFiller&) = delete;
    bool connected() const { return connected_; }

  private:
    int fd_;
    bool connected_ = false;
};

}  // namespace orvek::test
