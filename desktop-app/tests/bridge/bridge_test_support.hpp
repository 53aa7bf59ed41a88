#pragma once

// What the bridge tests share: a private scratch folder with a configuration
// folder and a runtime state folder, a fixed environment naming them, a
// stored session, the fake runtime on the real socket, and a way to run one
// request through the dispatcher.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/desktop.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/session_identity.hpp"
#include "fake-runtime/fake_runtime.hpp"
#include "ipc/session_store.hpp"
#include "model/request.hpp"

namespace orvek::testing {

namespace fs = std::filesystem;
using nlohmann::json;

inline constexpr std::string_view kApiBase = "https://api.example.com";

// Well-formed identifiers the tests use: the runtime's prefixes on one
// 32-digit hex body, and an idempotency key of the same width.
inline const std::string kHex = "0123456789abcdef0123456789abcdef";
inline const std::string kTopic = "topic_" + kHex;
inline const std::string kConv = "conv_" + kHex;
inline const std::string kAgent = "agtc_" + kHex;
inline const std::string kMsg = "msg_" + kHex;
inline const std::string kKey = "00112233445566778899aabbccddeeff";

// A private folder removed with everything in it at the end.
class Scratch {
  public:
    Scratch() {
        const fs::path base = fs::canonical(fs::temp_directory_path());
        std::string pattern = (base / "orvek-bridge-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        root_ = pattern;
        ::chmod(root_.c_str(), 0700);
    }
    ~Scratch() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& root() const { return root_; }
    // A new owner-only folder inside.
    fs::path folder(std::string_view name) const {
        const fs::path path = root_ / name;
        fs::create_directories(path);
        ::chmod(path.c_str(), 0700);
        return path;
    }

  private:
    fs::path root_;
};

using Variables = std::map<std::string, std::string, std::less<>>;

inline EnvironmentLookup fixed_environment(Variables variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

// A person's session that stays usable for a day.
inline Session usable_session(std::string token = "hmn1_bridge-test-token") {
    return Session{std::move(token), *checked_add_seconds(Instant::now(), 24 * 3600)};
}

// Stores `session` for the API base in `folder`; false on any failure.
inline bool store_session(const fs::path& folder, const Session& session,
                          std::string_view api_base = kApiBase) {
    const auto written =
        write_human_session(folder, api_base, session, std::nullopt, [] { return true; });
    return written.has_value() && *written;
}

inline Request request_of(const json& value) {
    auto request = read_request(value);
    EXPECT_TRUE(request.has_value()) << value.dump() << ": " << request.error();
    return request ? std::move(*request) : Request{};
}

// Runs one request through the dispatcher to its end on an event loop of
// the calling thread.
inline OpResult dispatch(Desktop& desktop, Request request) {
    boost::asio::io_context io;
    auto answer = boost::asio::co_spawn(io, handle_request(std::move(request), desktop),
                                        boost::asio::use_future);
    io.run();
    return answer.get();
}

inline OpResult dispatch(Desktop& desktop, const json& request) {
    return dispatch(desktop, request_of(request));
}

inline ErrorReply error(std::uint16_t status, std::string_view code) {
    return make_error_reply(status, code);
}

inline fake::Answer json_answer(json body, unsigned status = 200) {
    fake::Answer answer;
    answer.status = status;
    answer.json = std::move(body);
    return answer;
}

inline fake::Answer failure_answer(unsigned status, std::string code) {
    fake::Answer answer;
    answer.status = status;
    answer.error_code = std::move(code);
    answer.json = json::object();
    return answer;
}

inline fake::Route route(std::string method, std::string path, std::vector<fake::Answer> answers) {
    fake::Route result;
    result.method = std::move(method);
    result.path = std::move(path);
    result.answers = std::move(answers);
    return result;
}

// A desktop over a scratch store with a fake runtime serving its state
// folder, and (unless told otherwise) a stored person's session.
class BridgeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        config_dir_ = scratch_.folder("config");
        state_dir_ = scratch_.folder("state");
        desktop_ = create_desktop(environment());
        ASSERT_TRUE(desktop_->config.api_base.has_value());
    }

    Variables variables() const {
        return {{"QUENDRAL_CONFIG_DIR", config_dir_.string()},
                {"QUENDRAL_DAEMON_STATE_DIR", state_dir_.string()},
                {"QUENDRAL_API_URL", std::string(kApiBase)}};
    }
    EnvironmentLookup environment() const { return fixed_environment(variables()); }

    // Stores a usable session and answers its revision.
    std::string sign_in(std::string token = "hmn1_bridge-test-token") {
        const Session session = usable_session(std::move(token));
        EXPECT_TRUE(store_session(config_dir_, session));
        return revision_of(kApiBase, session);
    }

    // Starts the fake runtime with `routes` (every other request answers
    // 404 "not_found").
    void serve(std::vector<fake::Route> routes) {
        fake::Scenario scenario;
        scenario.routes = std::move(routes);
        if (runtime_) {
            runtime_->set_scenario(std::move(scenario));
            return;
        }
        auto runtime = fake::FakeRuntime::create(state_dir_, std::move(scenario));
        ASSERT_TRUE(runtime.has_value()) << runtime.error();
        runtime_ = std::move(*runtime);
        runtime_->start();
    }

    std::vector<fake::RecordedRequest> sent() const {
        return runtime_ ? runtime_->requests_after_identity()
                        : std::vector<fake::RecordedRequest>{};
    }

    OpResult call(const json& request) { return dispatch(*desktop_, request); }

    // A request of `op` with `revision` and further members.
    static json op(std::string_view name, std::optional<std::string> revision,
                   json members = json::object()) {
        json request = std::move(members);
        request["op"] = name;
        if (revision) request["revision"] = *revision;
        return request;
    }

    Scratch scratch_;
    fs::path config_dir_;
    fs::path state_dir_;
    std::shared_ptr<Desktop> desktop_;
    std::unique_ptr<fake::FakeRuntime> runtime_;
};

// Header names compare without regard to ASCII case.
inline bool is_header_name(std::string_view key, std::string_view name) {
    return key.size() == name.size() &&
           std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

inline bool has_header(const fake::RecordedRequest& request, std::string_view name,
                       std::string_view value) {
    for (const auto& [key, found] : request.headers) {
        if (is_header_name(key, name) && found == value) return true;
    }
    return false;
}

inline bool is_local_read(const fake::RecordedRequest& request) {
    return has_header(request, "x-quendral-local-read", "snapshot");
}

}  // namespace orvek::testing
