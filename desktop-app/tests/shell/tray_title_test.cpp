// The tray title by unread count.
#include "shell/tray_title.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orvek {
namespace {

TEST(TrayTitleText, NoneUpToNinetyNineThenCapped) {
    struct Case {
        std::uint32_t unread;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {0, std::nullopt},     {1, " 1"}, {7, " 7"}, {99, " 99"}, {100, " 99+"}, {150, " 99+"},
        {4294967295U, " 99+"},
    };
    for (const auto& c : cases) EXPECT_EQ(tray_title_text(c.unread), c.title) << c.unread;
}

}  // namespace
}  // namespace orvek
