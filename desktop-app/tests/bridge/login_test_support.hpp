#pragma once

// What the sign-in and sign-out tests add to the bridge fixture: a monotonic
// clock moved by hand, a real blocking pool, operations running on worker
// threads of their own so that a test can act while one waits, and ways to
// wait for what the fake runtime received.

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/login.hpp"
#include "bridge_test_support.hpp"
#include "model/json_text.hpp"

namespace orvek::testing {

using namespace std::chrono_literals;

// How long a test waits for something that must happen; reached only when
// the code under test is broken.
inline constexpr std::chrono::seconds kLoginPatience{10};

// A monotonic clock that moves only when the test says so. One reading on a
// chosen thread can be made to wait for the test: the sign-in commit reads
// the clock on the blocking pool while it holds "login lock", which lets a
// test act while the commit is inside its still-current test.
class ManualClock {
  public:
    ManualClock() : state_(std::make_shared<State>()) {}

    std::function<MonotonicTime()> reader() const {
        return [state = state_] { return state->read(); };
    }
    MonotonicTime now() const { return state_->read(); }
    void advance(MonotonicClock::duration by) {
        std::lock_guard lock(state_->mutex);
        state_->now += by;
    }

    // The next reading made on `thread` waits until `resume`.
    void pause_next_reading_on(std::thread::id thread) {
        std::lock_guard lock(state_->mutex);
        state_->pause_on = thread;
        state_->paused = false;
        state_->resumed = false;
    }
    // Waits until that reading has begun; false when it did not come.
    bool wait_until_paused() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, kLoginPatience, [this] { return state_->paused; });
    }
    void resume() {
        std::lock_guard lock(state_->mutex);
        state_->resumed = true;
        state_->changed.notify_all();
    }

  private:
    struct State {
        MonotonicTime read() {
            std::unique_lock lock(mutex);
            if (pause_on && *pause_on == std::this_thread::get_id()) {
                pause_on.reset();
                paused = true;
                changed.notify_all();
                changed.wait(lock, [this] { return resumed; });
            }
            return now;
        }

        std::mutex mutex;
        std::condition_variable changed;
        MonotonicTime now{std::chrono::hours(1000)};
        std::optional<std::thread::id> pause_on;
        bool paused = false;
        bool resumed = false;
    };
    std::shared_ptr<State> state_;
};

// The bridge fixture with the clock, a one-thread blocking pool and two
// worker threads for the operations.
class LoginFixture : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        desktop_->services.monotonic_now = clock_.reader();
        desktop_->services.blocking_pool = pool_.get_executor();
        for (int i = 0; i < 2; ++i) workers_.emplace_back([this] { io_.run(); });
    }
    void TearDown() override {
        work_.reset();
        for (auto& worker : workers_) worker.join();
        pool_.join();
    }

    // Starts an operation on the workers.
    std::future<OpResult> start(boost::asio::awaitable<OpResult> operation) {
        return boost::asio::co_spawn(io_, std::move(operation), boost::asio::use_future);
    }
    // Runs an operation to its end; a test that waits longer has failed.
    OpResult run(boost::asio::awaitable<OpResult> operation) {
        return finish(start(std::move(operation)));
    }
    static OpResult finish(std::future<OpResult> pending) {
        if (pending.wait_for(kLoginPatience) != std::future_status::ready) {
            ADD_FAILURE() << "the operation did not end";
            return std::unexpected(error(0, "did_not_end"));
        }
        return pending.get();
    }

    // The thread of the blocking pool.
    std::thread::id pool_thread() {
        std::promise<std::thread::id> id;
        boost::asio::post(pool_, [&id] { id.set_value(std::this_thread::get_id()); });
        return id.get_future().get();
    }

    // Requests the fake received for `path` (the target without query).
    std::vector<fake::RecordedRequest> sent_to(std::string_view method,
                                               std::string_view path) const {
        std::vector<fake::RecordedRequest> found;
        for (auto& request : sent()) {
            const std::string_view target = request.target;
            if (request.method == method && target.substr(0, target.find('?')) == path) {
                found.push_back(request);
            }
        }
        return found;
    }
    // Waits until the fake has received `count` such requests.
    bool wait_for_sent(std::string_view method, std::string_view path, std::size_t count = 1) {
        const auto deadline = std::chrono::steady_clock::now() + kLoginPatience;
        while (sent_to(method, path).size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            runtime_->wait_for_requests(runtime_->requests().size() + 1, 50ms);
        }
        return true;
    }

    // The bytes of the session file, none when it is missing.
    std::optional<std::string> session_file() const {
        auto bytes = read_limited(session_file_path(config_dir_, kApiBase), kSessionFileLimit);
        if (!bytes) return std::nullopt;
        return *bytes;
    }
    std::uint64_t generation_counter() const {
        auto counter = read_generation(session_file_path(config_dir_, kApiBase));
        EXPECT_TRUE(counter.has_value());
        return counter.value_or(0);
    }
    // Names in the configuration folder (temporary files show up here).
    std::vector<std::string> config_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(config_dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    LoginState login_state() const { return *desktop_->login_state->lock(); }

    ManualClock clock_;
    boost::asio::thread_pool pool_{1};
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{
        io_.get_executor()};
    std::vector<std::thread> workers_;
};

// The answer of the fake that comes only when the test releases `hold`.
inline fake::Answer held_answer(fake::Answer answer, std::string hold) {
    answer.hold = std::move(hold);
    return answer;
}

inline std::string outcome_text(const OpResult& result) {
    if (result) return "answer " + result->dump();
    return "error " + std::to_string(result.error().status) + " \"" + result.error().code + "\"";
}

inline std::optional<std::string> header_of(const fake::RecordedRequest& request,
                                            std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (is_header_name(key, name)) return value;
    }
    return std::nullopt;
}

}  // namespace orvek::testing
