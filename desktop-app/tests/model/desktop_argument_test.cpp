// The command layer's reading of the `desktop` argument, shared by the
// program and orvek-probe.
#include "model/desktop_argument.hpp"

#include <gtest/gtest.h>

namespace orvek {
namespace {

TEST(DesktopArgument, NeedsARequestObjectThatReads) {
    EXPECT_TRUE(read_desktop_argument({{"request", {{"op", "session"}}}}).has_value());
    EXPECT_TRUE(read_desktop_argument(
                    {{"request", {{"op", "unread"}, {"revision", "r"}, {"snapshot", true}}}})
                    .has_value());
    // Each entry fails at a different depth: no request at all, a request that is null, text or an
    // array, an unknown op, a null snapshot, a shell_ready without its document, and an argument
    // that is itself an array.
    for (const nlohmann::json& args :
         {nlohmann::json::object(), nlohmann::json{{"request", nullptr}},
          nlohmann::json{{"request", "session"}}, nlohmann::json{{"request", {1}}},
          nlohmann::json{{"request", {{"op", "nope"}}}},
          nlohmann::json{{"request", {{"op", "session"}, {"snapshot", nullptr}}}},
          nlohmann::json{{"request", {{"op", "shell_ready"}}}}, nlohmann::json::array()}) {
        auto read = read_desktop_argument(args);
        EXPECT_FALSE(read.has_value()) << args.dump();
        // EXPECT_FALSE lets the loop go on after a failure, so this guard is needed: calling
        // error() on a std::expected that holds a value is undefined.
        if (!read) {
            EXPECT_FALSE(read.error().empty());
        }
    }
}

}  // namespace
}  // namespace orvek
