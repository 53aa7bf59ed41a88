// Inputs built from the pieces that steer the parser's states, in a fixed
// pseudo-random order: nothing may crash (the sanitizer build watches memory),
// and every URL that parses must read back to itself from its serialisation.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "ipc/api_base.hpp"
#include "ipc/url/url.hpp"

namespace {

constexpr std::array<std::string_view, 44> pieces = {
    "http:", "https:",    "orvek:",   "file:",
    "a:",    "//",        "/",        "\\",
    "@",     ":",         "::",       "[",
    "]",     "[::1]",     ".",        "..",
    "%2e",   "%",         "%4",       "%41",
    "%ff",   "%C4%B0",    "?",        "#",
    "0x",    "0",         "7f",       "127",
    "256",   "65536",     "1.2",      "xn--",
    "ab",    "LOCALHOST", "\xC3\xBC", "\xEF\xBD\x8C",
    "\xff",  " ",         "\t",       std::string_view("\0", 1),
    "|",     "C:",        "v1",       "'",
};

TEST(UrlRobustness, ParsedUrlsReadBackToThemselves) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 12);
    const auto base = orvek::url::parse("http://user:pw@host:8080/a/b?q#f");
    ASSERT_TRUE(base);

    for (int round = 0; round < 20000; ++round) {
        std::string input;
        for (int i = length(random); i > 0; --i) input += pieces[pick(random)];
        SCOPED_TRACE(input);
        for (const orvek::url::Url* with_base :
             {static_cast<const orvek::url::Url*>(nullptr), &*base}) {
            const auto url = orvek::url::parse(input, with_base);
            if (!url) continue;
            const std::string href = url->href();
            const auto again = orvek::url::parse(href);
            ASSERT_TRUE(again) << href;
            ASSERT_EQ(again->href(), href);
        }
        // The API base rules see the same inputs; only that they answer.
        const auto canonical = orvek::canonicalize_api_base(input);
        if (canonical) {
            EXPECT_TRUE(orvek::validate_api_base(*canonical));
        }
    }
}

}  // namespace
