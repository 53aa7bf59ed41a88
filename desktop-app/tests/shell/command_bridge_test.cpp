// The native side of the command bridge: message reading, the permission of
// the one command, the envelope and the reply's journey to the main thread.
#include "webview/command_bridge.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

#include "config/app_config.hpp"
#include "webview/command_permission.hpp"
#include "webview/main_thread.hpp"

namespace orvek::webview {
namespace {

TEST(CommandMessage, ReadsCommandAndObjectArguments) {
    auto message =
        read_command_message(R"({"command":"desktop","args":{"request":{"op":"session"}}})");
    // ASSERT rather than EXPECT, because the lines below dereference the message and must not run
    // when reading failed.
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->command, "desktop");
    EXPECT_EQ(message->args, nlohmann::json::parse(R"({"request":{"op":"session"}})"));

    // Leaving `args` out is allowed and reads as an empty object, not as null.
    auto no_args = read_command_message(R"({"command":"desktop"})");
    ASSERT_TRUE(no_args.has_value());
    EXPECT_EQ(no_args->args, nlohmann::json::object());
}

TEST(CommandMessage, RefusesAnythingElseWithText) {
    // The texts fail at successive stages: no JSON at all, JSON that is not an object, a `command`
    // that is missing or not a string, then `args` that is present but not an object. An explicit
    // null counts as present, so it is refused although a missing `args` is accepted.
    for (const char* text :
         {"", "not json", "[]", "\"desktop\"", R"({"args":{}})", R"({"command":7})",
          R"({"command":"desktop","args":[1]})", R"({"command":"desktop","args":"x"})",
          R"({"command":"desktop","args":null})"}) {
        auto message = read_command_message(text);
        EXPECT_FALSE(message.has_value()) << text;
        // EXPECT does not stop the loop, so the error is read only when there is one.
        if (!message) {
            EXPECT_FALSE(message.error().empty());
        }
    }
    // The shared JSON reader's limits hold here too.
    std::string deep = R"({"command":"desktop","args":{"a":)" + std::string(200, '[') +
                       std::string(200, ']') + "}}";
    // The brackets balance, so the text is well-formed JSON; only its nesting, 200 arrays inside
    // two objects, gives a reason to refuse it.
    EXPECT_FALSE(read_command_message(deep).has_value());
}

TEST(CommandEnvelope, CarriesTheValueUnchanged) {
    nlohmann::json error = {{"status", 503}, {"code", "daemon_unavailable"}};
    // Envelopes are compared as parsed values, so spacing and key order do not matter. A null
    // result still yields an `ok` key.
    EXPECT_EQ(nlohmann::json::parse(ok_envelope(nullptr)), nlohmann::json::parse(R"({"ok":null})"));
    EXPECT_EQ(nlohmann::json::parse(err_envelope(error)), (nlohmann::json{{"err", error}}));
    EXPECT_EQ(nlohmann::json::parse(err_envelope("refused")), (nlohmann::json{{"err", "refused"}}));
    // Text that is not UTF-8 cannot break the envelope.
    EXPECT_TRUE(nlohmann::json::accept(ok_envelope(std::string("\xff\xfe"))));
}

// The glob must cover the whole text: `*` takes any run, even an empty one, and `?` exactly one
// character. In `*a*b` against `xaxxb` the stars take `x` and `xx`; in `a**` against `a` both take
// nothing.
TEST(LabelGlob, MatchesLikeAShell) {
    struct Case {
        const char* glob;
        const char* text;
        bool matches;
    } cases[] = {
        {"main", "main", true}, {"main", "main2", false}, {"main", "mai", false},
        {"main", "", false},    {"*", "", true},          {"*", "any", true},
        {"m*n", "main", true},  {"m*n", "mains", false},  {"m?in", "main", true},
        {"m?in", "min", false}, {"*a*b", "xaxxb", true},  {"a**", "a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glob_matches(c.glob, c.text), c.matches) << c.glob << " ~ " << c.text;
}

TEST(CommandPermission, OnlyDesktopFromTheMainWindowsLocalPages) {
    // The real built-in capabilities are used, so widening the grant there can fail this test too.
    // Each refused row departs from the allowed first row in one respect: page origin, window
    // label or command name, which is compared exactly, including case and trailing space.
    auto capabilities = built_in_configuration().capabilities;
    struct Case {
        const char* command;
        const char* window;
        bool local;
        bool allowed;
    } cases[] = {
        {"desktop", "main", true, true},   {"desktop", "main", false, false},
        {"desktop", "other", true, false}, {"Desktop", "main", true, false},
        {"desktop ", "main", true, false}, {"plugin:window|close", "main", true, false},
        {"", "main", true, false},
    };
    for (const auto& c : cases) {
        auto result = check_command_permission(capabilities, c.command, c.window, c.local);
        EXPECT_EQ(result.has_value(), c.allowed) << c.command << " " << c.window << " " << c.local;
        if (!result) {
            EXPECT_FALSE(result.error().empty());
        }
    }
}

TEST(BridgeScript, DefinesOneFrozenGlobalOverTheNamedHandler) {
    // The first name becomes the window property, the second the handler key; swapping them would
    // fail both searches below.
    std::string script = bridge_script("__ORVEK__", "orvek");
    EXPECT_NE(script.find(R"(handlers["orvek"])"), std::string::npos);
    EXPECT_NE(script.find(R"(Object.defineProperty(window, "__ORVEK__")"), std::string::npos);
    EXPECT_NE(script.find("Object.freeze({ invoke })"), std::string::npos);
    EXPECT_EQ(script.find('@'), std::string::npos);  // every placeholder filled
}

// Turns the default main context until `done` or a generous number of turns.
void turn_until(const std::function<bool()>& done) {
    // FALSE makes each turn return at once when nothing is ready, so the count bounds the wait.
    // Running out of turns is silent: the caller has to assert the outcome itself.
    for (int i = 0; i < 10000 && !done(); ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(CommandReply, AnswersOnTheMainThreadOnceWhicheverThreadAnswers) {
    auto main = MainThread::create_on_this_thread();
    std::vector<std::pair<std::thread::id, std::string>> delivered;
    {
        // The callback records the thread it runs on, which is how the test tells a delivery on
        // the main thread from one on the worker.
        CommandReply reply(main, [&](std::string envelope) {
            delivered.emplace_back(std::this_thread::get_id(), std::move(envelope));
        });
        std::thread worker([&] {
            reply.resolve(nlohmann::json{{"a", 1}});
            reply.reject("late");  // ignored: the first answer wins
        });
        // The worker uses `reply` by reference, so it must finish before the scope destroys it.
        // The loop turns only after that, so a queued answer has to outlive the reply object.
        worker.join();
    }
    turn_until([&] { return !delivered.empty(); });
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, std::this_thread::get_id());
    EXPECT_EQ(nlohmann::json::parse(delivered[0].second),
              nlohmann::json::parse(R"({"ok":{"a":1}})"));
    main->close();
}

TEST(CommandReply, DroppedUnansweredRefusesWithText) {
    auto main = MainThread::create_on_this_thread();
    std::string delivered;
    {
        CommandReply reply(main, [&](std::string envelope) { delivered = std::move(envelope); });
    }
    // No loop turn comes before this: dropping the reply on the main thread must have called the
    // callback by the time the scope ends, or parsing the empty string throws.
    auto envelope = nlohmann::json::parse(delivered);
    ASSERT_TRUE(envelope.contains("err"));
    EXPECT_TRUE(envelope["err"].is_string());
    main->close();
}

TEST(MainThread, RunsPostsInOrderAndRefusesThemOnceClosed) {
    auto main = MainThread::create_on_this_thread();
    std::vector<int> order;
    std::thread worker([&] {
        // `i` is copied because the closure runs after the loop has moved on; `order` is touched
        // only by closures run on the main thread, so it needs no lock.
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(main->post([&order, i] { order.push_back(i); }));
    });
    worker.join();
    turn_until([&] { return order.size() == 5; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    // A closure still queued when the loop ends is destroyed, not run.
    auto flag = std::make_shared<int>(0);
    std::weak_ptr<int> watch = flag;
    // Moving `flag` into the closure leaves no other owner, so `watch` expires exactly when the
    // closure is destroyed.
    ASSERT_TRUE(main->post([flag = std::move(flag)] { *flag = 1; }));
    main->close();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(main->post([] {}));
    // The condition is never true, so all the turns are spent, giving anything left in the context
    // a chance to run after the close.
    turn_until([] { return false; });
}

}  // namespace
}  // namespace orvek::webview
