// The desktop command: shell_ready, the gate's refusal during a reload, the
// dispatcher, the observation of session answers and the tray refresh.
#include "shell/desktop_command.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "shell/bridge_wiring.hpp"

namespace orvek {
namespace {

struct Harness {
    GateState gate;
    BridgeServices bridge;
    std::vector<std::string> dispatched;
    std::function<DispatchResult(const Request&)> answer = [](const Request&) {
        return nlohmann::json::object();
    };
    bool post_succeeds = true;
    std::vector<std::pair<std::uint64_t, std::optional<std::string>>> posted;
    int tray_refreshes = 0;
    // Runs between the gate's test and the answer, as another thread could.
    std::function<void()> while_dispatching;

    Harness() {
        bridge.handle_request = [this](Request request) -> boost::asio::awaitable<DispatchResult> {
            dispatched.emplace_back(operation_wire_name(request.operation));
            if (while_dispatching) while_dispatching();
            co_return answer(request);
        };
    }

    DispatchResult call(const nlohmann::json& request_json) {
        auto request = read_request(request_json);
        EXPECT_TRUE(request.has_value()) << request_json.dump();
        DesktopCommandContext context;
        context.gate = &gate;
        context.bridge = &bridge;
        context.post_confirm_shell_ready = [this](std::uint64_t document,
                                                  std::optional<std::string> revision) {
            if (post_succeeds) posted.emplace_back(document, std::move(revision));
            return post_succeeds;
        };
        context.update_tray_title = [this] { ++tray_refreshes; };
        boost::asio::io_context io;
        std::optional<DispatchResult> result;
        boost::asio::co_spawn(io, desktop(context, std::move(*request)),
                              [&](std::exception_ptr failure, DispatchResult answer) {
                                  EXPECT_FALSE(failure);
                                  result = std::move(answer);
                              });
        io.run();
        return result.value();
    }
};

nlohmann::json shell_ready(const char* document, nlohmann::json revision = nullptr) {
    return {{"op", "shell_ready"}, {"document", document}, {"revision", revision}};
}

TEST(DesktopCommand, ShellReadyAcceptsUnsignedDecimals) {
    struct Case {
        const char* text;
        std::uint64_t value;
    } cases[] = {
        {"0", 0}, {"+7", 7}, {"007", 7}, {"18446744073709551615", 18446744073709551615ull}};
    for (const auto& c : cases) {
        Harness h;
        auto answer = h.call(shell_ready(c.text, "abc"));
        ASSERT_TRUE(answer.has_value()) << c.text;
        EXPECT_EQ(*answer, nullptr);
        ASSERT_EQ(h.posted.size(), 1u);
        EXPECT_EQ(h.posted[0].first, c.value);
        EXPECT_EQ(h.posted[0].second, std::optional<std::string>("abc"));
        EXPECT_TRUE(h.dispatched.empty());
        EXPECT_EQ(h.tray_refreshes, 0);
    }
}

TEST(DesktopCommand, ShellReadyRefusesOtherTexts) {
    for (const char* text :
         {"", "+", "-", "-1", " 1", "1 ", "1.0", "0x1", "++1", "18446744073709551616", "１"}) {
        Harness h;
        auto answer = h.call(shell_ready(text));
        ASSERT_FALSE(answer.has_value()) << text;
        EXPECT_EQ(answer.error(), make_error_reply(400, "invalid_request")) << text;
        EXPECT_TRUE(h.posted.empty());
        EXPECT_TRUE(h.dispatched.empty());
    }
}

TEST(DesktopCommand, ShellReadyWithoutAnEventLoopIsWindowUnavailable) {
    Harness h;
    h.post_succeeds = false;
    auto answer = h.call(shell_ready("3"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), make_error_reply(503, "window_unavailable"));
}

TEST(DesktopCommand, ShellReadyCarriesNoRevisionWhenAbsentOrNull) {
    Harness h;
    ASSERT_TRUE(h.call({{"op", "shell_ready"}, {"document", "1"}}).has_value());
    ASSERT_TRUE(h.call(shell_ready("1", nullptr)).has_value());
    ASSERT_EQ(h.posted.size(), 2u);
    EXPECT_FALSE(h.posted[0].second.has_value());
    EXPECT_FALSE(h.posted[1].second.has_value());
}

TEST(DesktopCommand, DuringAReloadOnlyShellReadyAndLogoutGoThrough) {
    Harness h;
    h.gate.gate.reloading = true;
    for (const char* op : {"session", "unread", "sync", "begin_login", "cancel_login"}) {
        auto answer = h.call({{"op", op}, {"revision", "r"}});
        ASSERT_FALSE(answer.has_value()) << op;
        EXPECT_EQ(answer.error(), make_error_reply(409, "session_changed")) << op;
    }
    EXPECT_TRUE(h.dispatched.empty());
    EXPECT_EQ(h.tray_refreshes, 0);  // not even for session and unread

    EXPECT_TRUE(h.call(shell_ready("0")).has_value());
    EXPECT_TRUE(h.call({{"op", "logout"}, {"revision", "r"}}).has_value());
    EXPECT_EQ(h.dispatched, std::vector<std::string>{"logout"});
    EXPECT_EQ(h.tray_refreshes, 1);
}

TEST(DesktopCommand, DispatcherAnswersPassThroughUnchanged) {
    Harness h;
    h.answer = [](const Request& request) -> DispatchResult {
        if (std::holds_alternative<Operation::Inbox>(request.operation)) {
            return std::unexpected(make_error_reply(418, "relayed_code"));
        }
        return nlohmann::json{{"items", {1, 2}}};
    };
    auto ok = h.call({{"op", "dms"}, {"revision", "r"}});
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, (nlohmann::json{{"items", {1, 2}}}));
    auto failed = h.call({{"op", "inbox"}, {"revision", "r"}});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), make_error_reply(418, "relayed_code"));
    EXPECT_EQ(h.tray_refreshes, 0);
}

TEST(DesktopCommand, TrayTitleRefreshedAfterSessionLogoutAndUnreadEvenWhenTheyFail) {
    struct Case {
        const char* op;
        bool fails;
        int refreshes;
    } cases[] = {
        {"session", false, 1}, {"session", true, 1}, {"logout", true, 1},  {"unread", false, 1},
        {"unread", true, 1},   {"sync", false, 0},   {"devices", true, 0}, {"poll_login", false, 0},
    };
    for (const auto& c : cases) {
        Harness h;
        h.answer = [&](const Request&) -> DispatchResult {
            if (c.fails) return std::unexpected(make_error_reply(503, "daemon_unavailable"));
            return nlohmann::json::object();
        };
        (void)h.call({{"op", c.op}, {"revision", "r"}});
        EXPECT_EQ(h.tray_refreshes, c.refreshes) << c.op << (c.fails ? " failing" : "");
    }
}

TEST(DesktopCommand, SessionAnswerRevisionIsObserved) {
    struct Case {
        nlohmann::json answer;
        RevisionSlot::Kind observed;
    } cases[] = {
        {{{"revision", "R"}}, RevisionSlot::Kind::text},
        {{{"revision", nullptr}}, RevisionSlot::Kind::none},
        {nlohmann::json::object(), RevisionSlot::Kind::none},
        {{{"revision", 5}}, RevisionSlot::Kind::none},
        {nlohmann::json::array({"R"}), RevisionSlot::Kind::none},
    };
    for (const auto& c : cases) {
        Harness h;
        h.gate.gate.confirmed = RevisionSlot::of("C");
        h.answer = [&](const Request&) -> DispatchResult { return c.answer; };
        ASSERT_TRUE(h.call({{"op", "session"}}).has_value());
        EXPECT_EQ(h.gate.gate.observed.kind(), c.observed) << c.answer.dump();
        if (c.observed == RevisionSlot::Kind::text) {
            EXPECT_EQ(h.gate.gate.observed.text(), "R");
        }
    }
}

TEST(DesktopCommand, FailedSessionIsNotObserved) {
    Harness h;
    h.gate.gate.confirmed = RevisionSlot::of("C");
    h.answer = [](const Request&) -> DispatchResult {
        return std::unexpected(make_error_reply(500, "private_session_unavailable"));
    };
    EXPECT_FALSE(h.call({{"op", "session"}}).has_value());
    EXPECT_EQ(h.gate.gate.observed.kind(), RevisionSlot::Kind::unset);
}

TEST(DesktopCommand, SessionLetThroughBeforeAReloadChangesNothingAfterIt) {
    Harness h;
    h.answer = [](const Request&) -> DispatchResult { return nlohmann::json{{"revision", "NEW"}}; };
    h.while_dispatching = [&] {
        std::lock_guard lock(h.gate.mutex);
        h.gate.gate.document += 1;  // a reload began meanwhile
        h.gate.gate.reloading = true;
    };
    ASSERT_TRUE(h.call({{"op", "session"}}).has_value());
    EXPECT_EQ(h.gate.gate.observed.kind(), RevisionSlot::Kind::unset);
    EXPECT_FALSE(h.gate.gate.stale);
}

TEST(DesktopCommand, UnavailableBridgeSaysSo) {
    Harness h;
    h.bridge = unavailable_bridge();
    auto answer = h.call({{"op", "account"}, {"revision", "r"}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), make_error_reply(503, "daemon_unavailable"));
    EXPECT_EQ(h.bridge.cached_unread_count(), 0u);
}

}  // namespace
}  // namespace orvek
