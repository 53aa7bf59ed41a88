// The unread watcher against the fake runtime over the real socket: when it
// asks, what it asks, how a revocation reaches the reopen gate, and its grid
// of ticks.
#include "shell/unread_watcher.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../bridge/bridge_test_support.hpp"
#include "shell/tray_title.hpp"

namespace orvek {
namespace {

using testing::failure_answer;
using testing::json_answer;
using testing::route;

// Drives single passes of the watcher through callbacks that record what it does, and the endless
// loop through a scripted clock. A test sets look_, the served answer and the gate, calls pass(),
// and then compares the outcome with the requests sent, the titles and the reopen posts. The gate
// is shared state: a pass marks its check there, and a reload may begin on another thread while
// the answer is still awaited. The grid tests need no runtime, because their window is never out
// of view and their sleeps return at once.
const MainWindowLook kHidden{true, false, false};
// The values say in order whether the window exists, is visible and is minimised. The last two may
// be nullopt, which stands for a question that failed.
const MainWindowLook kVisible{true, true, false};

class UnreadWatcher : public testing::BridgeFixture {
  protected:
    // Revision and requests go to the real functions on desktop_, while window, reopen post and
    // title are served from the fixture's own fields. The callbacks capture this, so the context
    // must not outlive the fixture.
    WatcherContext context() {
        WatcherContext c;
        c.gate = &gate_;
        c.look_at_window = [this]() -> boost::asio::awaitable<MainWindowLook> { co_return look_; };
        c.read_revision = [this] { return read_revision(desktop_->config); };
        c.handle_request = [this](Request request) {
            return handle_request(std::move(request), *desktop_);
        };
        c.post_reopen_if_stale = [this](DocumentNumber document) { posted_.push_back(document); };
        c.update_tray_title = [this] {
            // The title comes from the cached count and not from the answer, so a pass has to
            // store the new count before it makes this call.
            titles_.push_back(tray_title_text(cached_unread_count(*desktop_)));
        };
        return c;
    }

    // Runs one pass to its end on the calling thread. io.run() returns once the coroutine is done,
    // so get() has its result ready and rethrows whatever the pass threw. The io_context is local,
    // which lets a test call this from a second thread.
    PassOutcome pass() {
        boost::asio::io_context io;
        auto outcome =
            boost::asio::co_spawn(io, watch_unread_pass(context()), boost::asio::use_future);
        io.run();
        return outcome.get();
    }

    void serve_unread(fake::Answer answer) {
        serve({route("GET", "/local/v1/unread", {std::move(answer)})});
    }

    GateState gate_;
    MainWindowLook look_ = kHidden;
    std::vector<DocumentNumber> posted_;
    std::vector<std::optional<std::string>> titles_;
};

TEST_F(UnreadWatcher, AsksOnlyWhileTheWindowIsOutOfView) {
    struct Case {
        const char* what;
        MainWindowLook look;
        // A check needs a definite yes to being hidden or to being minimised. A failed question is
        // no such yes: if both fail the pass is skipped, but a window known to be minimised is
        // checked even when its visibility is unknown.
        bool checks;
    };
    const Case cases[] = {
        {"visible", kVisible, false},
        {"visible, minimised question fails", {true, true, std::nullopt}, false},
        {"both questions fail", {true, std::nullopt, std::nullopt}, false},
        {"hidden", kHidden, true},
        {"visible and minimised", {true, true, true}, true},
        {"visibility fails, minimised", {true, std::nullopt, true}, true},
        {"hidden, minimised question fails", {true, false, std::nullopt}, true},
    };
    sign_in();
    serve_unread(json_answer({{"unread_count", 3}}));
    std::size_t asked = 0;
    for (const auto& c : cases) {
        look_ = c.look;
        titles_.clear();
        EXPECT_EQ(pass(), c.checks ? PassOutcome::checked : PassOutcome::skipped) << c.what;
        if (c.checks) ++asked;
        // The requests add up over the loop, so they are compared with a running total: 0 after
        // the three skipped rows and 4 after the last row.
        EXPECT_EQ(sent().size(), asked) << c.what;
        // A visible window's title is the page's business: untouched.
        EXPECT_EQ(titles_.size(), c.checks ? 1U : 0U) << c.what;
        EXPECT_FALSE(gate_.gate.check_in_flight) << c.what;
        EXPECT_FALSE(gate_.gate.stale) << c.what;
    }
}

TEST_F(UnreadWatcher, HiddenWindowReadsASnapshotAndSetsTheTitle) {
    const std::string revision = sign_in();
    serve_unread(json_answer({{"unread_count", 7}}));
    EXPECT_EQ(pass(), PassOutcome::checked);
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/local/v1/unread");
    EXPECT_TRUE(testing::is_local_read(requests[0]));
    EXPECT_EQ(titles_, (std::vector<std::optional<std::string>>{" 7"}));
    EXPECT_FALSE(gate_.gate.check_in_flight);
    EXPECT_TRUE(posted_.empty());

    serve_unread(json_answer({{"unread_count", 150}}));
    EXPECT_EQ(pass(), PassOutcome::checked);
    EXPECT_EQ(titles_.back(), " 99+");
}

TEST_F(UnreadWatcher, NobodySignedInMeansNoRequestAndNoTitle) {
    serve_unread(json_answer({{"unread_count", 7}}));
    *desktop_->unread_cache.lock() = UnreadCache{"old-revision", 5};
    // The cache holds a count of 5 under another revision. The pass must end with no title instead
    // of " 5", so that a count from an earlier session is not shown. It still counts as checked
    // although nothing was sent.
    EXPECT_EQ(pass(), PassOutcome::checked);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(titles_, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_FALSE(gate_.gate.check_in_flight);
    EXPECT_FALSE(gate_.gate.stale);
}

TEST_F(UnreadWatcher, RevokedAnswersMakeTheGateStale) {
    struct Case {
        unsigned status;
        const char* code;
        bool revoked;
    };
    const Case cases[] = {
        {401, "unauthorized", true},    {403, "forbidden", true},
        {410, "session_revoked", true}, {503, "revocation_unconfirmed", true},
        {404, "not_found", false},      {503, "daemon_unavailable", false},
        {500, "internal_error", false}, {409, "conflict", false},
    };
    sign_in();
    for (const auto& c : cases) {
        // stale would carry over from a revoked row and make the next row look revoked, so each
        // row starts with a fresh gate.
        gate_.gate = ReopenGate{};
        posted_.clear();
        titles_.clear();
        serve_unread(failure_answer(c.status, c.code));
        EXPECT_EQ(pass(), PassOutcome::checked);
        SCOPED_TRACE(std::to_string(c.status) + " " + c.code);
        EXPECT_EQ(gate_.gate.stale, c.revoked);
        EXPECT_FALSE(gate_.gate.check_in_flight);
        // The post names the document that was checked, which is 0 in a fresh gate. An answer that
        // is no revocation posts nothing.
        EXPECT_EQ(posted_,
                  c.revoked ? std::vector<DocumentNumber>{0} : std::vector<DocumentNumber>{});
        // The title is refreshed once after every failed answer too, revoked or not.
        EXPECT_EQ(titles_.size(), 1U);
    }
}

TEST_F(UnreadWatcher, IsRevocationByStatusAndCode) {
    // For 401, 403 and 410 the status alone decides, whatever the code says. A 503 counts only
    // together with revocation_unconfirmed, and that code means nothing under another status such
    // as 400.
    EXPECT_TRUE(is_revocation(make_error_reply(401, "session_changed")));
    EXPECT_TRUE(is_revocation(make_error_reply(403, "x")));
    EXPECT_TRUE(is_revocation(make_error_reply(410, "x")));
    EXPECT_TRUE(is_revocation(make_error_reply(503, "revocation_unconfirmed")));
    EXPECT_FALSE(is_revocation(make_error_reply(503, "daemon_unavailable")));
    EXPECT_FALSE(is_revocation(make_error_reply(404, "not_found")));
    EXPECT_FALSE(is_revocation(make_error_reply(400, "revocation_unconfirmed")));
}

TEST_F(UnreadWatcher, APassDuringAReloadIsSkipped) {
    sign_in();
    serve_unread(json_answer({{"unread_count", 7}}));
    // The window is hidden and would otherwise be checked, so it is the running reload that keeps
    // the pass from sending a request or touching the title.
    gate_.gate.begin_reload();
    EXPECT_EQ(pass(), PassOutcome::skipped);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(titles_.empty());
    EXPECT_FALSE(gate_.gate.check_in_flight);
}

TEST_F(UnreadWatcher, ACheckEndingAfterAReloadBeganChangesNothingInTheGate) {
    sign_in();
    fake::Answer held = failure_answer(401, "unauthorized");
    // The answer stays back until release("unread"), which stops the pass in the middle of its
    // check while the reload begins.
    held.hold = "unread";
    serve_unread(held);
    std::optional<PassOutcome> outcome;
    // pass() blocks until the held answer arrives, so it needs a thread of its own.
    std::thread watcher([&] { outcome = pass(); });
    ASSERT_TRUE(runtime_->wait_for_requests(2, std::chrono::seconds(30)));  // identity, then unread
    {
        // The watcher's thread uses the same gate, so it is read and changed under the lock. The
        // block ends the lock before the answer is released, as the pass needs the gate again to
        // finish.
        GateLock lock(gate_);
        EXPECT_TRUE(lock.gate().check_in_flight);
        lock.gate().begin_reload();
    }
    runtime_->release("unread");
    // After the join no other thread uses outcome or the gate, so both can be read below without
    // the lock.
    watcher.join();
    EXPECT_EQ(outcome, PassOutcome::checked);
    EXPECT_EQ(gate_.gate.document, 1U);
    EXPECT_TRUE(gate_.gate.reloading);
    // The 401 belongs to document 0, but the reload has moved the gate to document 1. A late
    // answer about the old document must not mark the new one stale or post a reopen for it.
    EXPECT_FALSE(gate_.gate.stale);
    EXPECT_FALSE(gate_.gate.check_in_flight);
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(titles_.size(), 1U);  // the title is still refreshed
}

TEST_F(UnreadWatcher, EndsWhenTheWindowIsGone) {
    // A default look means that there is no window, unlike a hidden one, and it ends the watching
    // instead of skipping a pass.
    look_ = MainWindowLook{};
    EXPECT_EQ(pass(), PassOutcome::window_gone);
    EXPECT_TRUE(titles_.empty());
}

using Clock = WatchSchedule::Clock;

TEST(WatchGrid, NextTickStaysOnTheGridAndSkipsMissedTicks) {
    const Clock::time_point first{std::chrono::seconds(100)};
    const auto period = std::chrono::seconds(8);
    struct Case {
        Clock::duration after_first;
        Clock::duration next_after_first;
    };
    // Ticks lie at whole multiples of 8 s after the first, and the next one is strictly later than
    // now: exactly 8 s gives 16 s. At 29 s the ticks at 8, 16 and 24 s are past and are not made
    // up for, so the next is 32 s.
    const Case cases[] = {
        {std::chrono::seconds(0), std::chrono::seconds(8)},
        {std::chrono::milliseconds(7999), std::chrono::seconds(8)},
        {std::chrono::seconds(8), std::chrono::seconds(16)},
        {std::chrono::seconds(8) + std::chrono::milliseconds(1), std::chrono::seconds(16)},
        {std::chrono::seconds(29), std::chrono::seconds(32)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_tick(first, period, first + c.after_first) - first, c.next_after_first)
            << std::chrono::duration_cast<std::chrono::milliseconds>(c.after_first).count()
            << " ms";
    }
}

TEST(WatchGrid, LoopWaitsOnTheGridUntilTheWindowIsGone) {
    // Passes end at 0 s, 3 s, 29 s (a long one) and 33 s; then the window is gone.
    std::vector<Clock::time_point> clock{
        Clock::time_point{}, Clock::time_point{std::chrono::seconds(0)},
        Clock::time_point{std::chrono::seconds(3)}, Clock::time_point{std::chrono::seconds(29)},
        Clock::time_point{std::chrono::seconds(33)}};
    std::size_t reads = 0;
    std::vector<Clock::duration> waits;
    int passes = 0;
    GateState gate;
    WatcherContext context;
    context.gate = &gate;
    context.look_at_window = [&]() -> boost::asio::awaitable<MainWindowLook> {
        ++passes;
        // Four looks show a visible window, whose passes are skipped, so the context can do
        // without its other callbacks. The fifth look finds no window and ends the loop.
        co_return passes <= 4 ? kVisible : MainWindowLook{};
    };
    WatchSchedule schedule;
    // The five values cover one reading for the start of the grid and one after each of the four
    // passes. at() throws on a sixth reading, so reading the clock more often would fail the test.
    schedule.now = [&] { return clock.at(reads++); };
    schedule.sleep_until = [&](Clock::time_point until) -> boost::asio::awaitable<void> {
        // The grid starts at the clock's epoch here, so the time since the epoch is the tick's
        // place on the grid.
        waits.push_back(until.time_since_epoch());
        co_return;
    };
    boost::asio::io_context io;
    auto done = boost::asio::co_spawn(io, watch_unread(context, schedule), boost::asio::use_future);
    io.run();
    done.get();
    EXPECT_EQ(passes, 5);
    // The ends at 0 s and 3 s both lead to the tick at 8 s, because the scripted clock does not
    // move on with the sleeps. The end at 29 s leads to 32 s and the one at 33 s to 40 s; the
    // fifth pass adds no wait.
    EXPECT_EQ(waits,
              (std::vector<Clock::duration>{std::chrono::seconds(8), std::chrono::seconds(8),
                                            std::chrono::seconds(32), std::chrono::seconds(40)}));
}

}  // namespace
}  // namespace orvek
