// What the case table cannot express: malformed UTF-8 input, the host record
// itself (kind and address), and the loopback rule shared by the API base and
// the sign-in grant checks.
#include <gtest/gtest.h>

#include <string>

#include "ipc/url/host.hpp"
#include "ipc/url/url.hpp"

namespace {

using orvek::url::Host;
using orvek::url::HostKind;

// Each malformed sequence becomes one U+FFFD, written as %EF%BF%BD: the lone \xFF gives one and
// \xC3, a lead byte with no continuation byte, gives the other. The literal is split before "b"
// because b is a hex digit and would otherwise join the \xC3 escape.
TEST(UrlParse, MalformedUtf8CountsAsReplacementCharacter) {
    const auto in_path = orvek::url::parse(
        "http://h/a\xFF\xC3"
        "b");
    ASSERT_TRUE(in_path);
    EXPECT_EQ(in_path->href(), "http://h/a%EF%BF%BD%EF%BF%BDb");

    EXPECT_FALSE(
        orvek::url::parse("http://a\xFF"
                          "b/"))
        << "U+FFFD is not a valid domain code point";
    // The escape in the host is decoded first, so %FF ends up as the same bad byte as above and is
    // refused too.
    EXPECT_FALSE(orvek::url::parse("http://a%FFb/"));
}

TEST(UrlParse, NulBytesInsideTheInputAreEncodedNotTruncated) {
    // The explicit length keeps the string from ending at the first NUL. It covers the 20 written
    // characters plus the literal's own terminator, which is missing from the expected href
    // because URL parsing trims trailing control characters.
    const std::string input("http://h/a\0b?c\0d#e\0f", 21);
    const auto url = orvek::url::parse(input);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "http://h/a%00b?c%00d#e%00f");
}

TEST(UrlParse, HostRecordKeepsTheKindAndAddress) {
    struct Case {
        const char* input;
        HostKind kind;
        const char* serialized;
    };
    // In 0x7f.1 the last part fills the remaining three bytes, which gives 127.0.0.1. The orvek
    // scheme is not a special one, so its host stays opaque text, and an empty host is still a
    // host record.
    const Case cases[] = {
        {"http://0x7f.1/", HostKind::ipv4, "127.0.0.1"},
        {"http://[0:0::1]/", HostKind::ipv6, "[::1]"},
        {"http://LocalHost/", HostKind::domain, "localhost"},
        {"orvek://app/", HostKind::opaque, "app"},
        {"orvek:///x", HostKind::empty, ""},
        {"file:///x", HostKind::empty, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = orvek::url::parse(c.input);
        ASSERT_TRUE(url);
        ASSERT_TRUE(url->host);
        EXPECT_EQ(url->host->kind, c.kind);
        EXPECT_EQ(url->host->serialize(), c.serialized);
    }
    EXPECT_FALSE(orvek::url::parse("orvek:app")->host) << "an opaque path has no host";
    // The first octet sits in the highest byte: 10 is 0x0A, then 01, 02 and 03.
    EXPECT_EQ(orvek::url::parse("http://10.1.2.3/")->host->ipv4, 0x0A010203u);
}

TEST(UrlParse, LocalOriginPartsComparePerField) {
    const auto local = orvek::url::parse("orvek://app/");
    const auto page = orvek::url::parse("orvek://app/index.html?orvek_document=4#top");
    const auto other_host = orvek::url::parse("orvek://app.evil/");
    const auto with_port = orvek::url::parse("orvek://app:1/");
    ASSERT_TRUE(local && page && other_host && with_port);
    EXPECT_EQ(page->scheme, local->scheme);
    EXPECT_EQ(page->host, local->host);
    EXPECT_EQ(page->port, local->port);
    EXPECT_EQ(page->query, "orvek_document=4");
    EXPECT_NE(other_host->host, local->host);
    EXPECT_NE(with_port->port, local->port);
}

TEST(UrlHost, LoopbackHostsForPlainHttp) {
    struct Case {
        const char* url;
        bool loopback;
    };
    const Case cases[] = {
        {"http://localhost/", true},
        {"http://LOCALHOST:8080/", true},
        {"http://ｌｏｃａｌｈｏｓｔ/", true},
        {"http://127.0.0.1/", true},
        {"http://127.1/", true},
        {"http://127.255.255.255/", true},
        {"http://0x7f.0.0.1/", true},
        {"http://2130706433/", true},
        {"http://[::1]/", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://localhost./", false},
        {"http://sub.localhost/", false},
        {"http://128.0.0.1/", false},
        {"http://126.255.255.255/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"http://[::2]/", false},
        {"http://v1/", false},
        {"orvek://localhost/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = orvek::url::parse(c.url);
        ASSERT_TRUE(url && url->host);
        EXPECT_EQ(orvek::url::is_loopback_host(*url->host), c.loopback);
    }
}

TEST(UrlHost, ParseHostDirectly) {
    EXPECT_EQ(orvek::url::parse_host("EXAMPLE.com")->text, "example.com");
    EXPECT_EQ(orvek::url::parse_host("127.1")->kind, HostKind::ipv4);
    EXPECT_FALSE(orvek::url::parse_host("127.0.0.256"));
    EXPECT_FALSE(orvek::url::parse_host(""));
    // The second argument selects opaque parsing, where an empty host is accepted and equals a
    // default Host, while the call above refuses it.
    EXPECT_EQ(orvek::url::parse_host("", true), Host{});
    EXPECT_EQ(orvek::url::parse_host("A%20b", true)->text, "A%20b");
    EXPECT_FALSE(orvek::url::parse_host("a b", true));
    // Two zero runs of equal length compete here, and the first one is shortened to "::".
    EXPECT_EQ(orvek::url::serialize_ipv6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), "2001:db8::1:0:0:1");
}

}  // namespace
