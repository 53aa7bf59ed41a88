#include "client_test_support.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "model/json_text.hpp"

namespace orvek::test {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvek-client-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    ::chmod(path_.c_str(), 0700);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

fake::Scenario scenario(std::string_view json_text) {
    auto value = parse_json_text(json_text);
    if (!value) throw std::runtime_error("scenario JSON: " + value.error());
    auto read = fake::read_scenario(*value);
    if (!read) throw std::runtime_error("scenario: " + read.error());
    return std::move(*read);
}

std::unique_ptr<fake::FakeRuntime> start_fake(const std::filesystem::path& state_dir,
                                              fake::Scenario scenario) {
    auto runtime = fake::FakeRuntime::create(state_dir, std::move(scenario));
    if (!runtime) throw std::runtime_error("fake runtime: " + runtime.error());
    (*runtime)->start();
    return std::move(*runtime);
}

BacklogFiller::BacklogFiller(const std::filesystem::path& socket_path)
    : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

BacklogFiller::~BacklogFiller() {
    if (fd_ >= 0) ::close(fd_);
}

RuntimeConfig config_for(const std::filesystem::path& state_dir) {
    return RuntimeConfig{state_dir, std::string(kApiBase), nullptr, {}};
}

DaemonResult run_blocking(boost::asio::awaitable<DaemonResult> request, int threads) {
    boost::asio::io_context io(threads);
    std::optional<DaemonResult> result;
    boost::asio::co_spawn(io, std::move(request),
                          [&result](std::exception_ptr error, DaemonResult value) {
                              if (!error) result = std::move(value);
                          });
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) helpers.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& helper : helpers) helper.join();
    if (!result) throw std::runtime_error("the request threw");
    return std::move(*result);
}

DaemonResult request(const RuntimeConfig& config, std::string method, std::string path,
                     std::optional<nlohmann::json> body, std::optional<std::string> token,
                     std::optional<std::string> idempotency_key, bool local_read) {
    return run_blocking(daemon_request(config, std::move(method), std::move(path), std::move(body),
                                       std::move(token), local_read, std::move(idempotency_key)));
}

std::string describe(const DaemonResult& result) {
    if (result) return "answer " + result->dump();
    return "error " + std::to_string(result.error().status) + " \"" + result.error().code + "\"";
}

}  // namespace orvek::test
