// The exchange's rules that need no socket: version reading, the identity
// checks, the request's exact form, answer header checks and time limits.

#include <gtest/gtest.h>

#include <boost/beast/http/fields.hpp>
#include <functional>

#include "client/daemon_info.hpp"
#include "client/daemon_request.hpp"
#include "client/daemon_version.hpp"
#include "client/pipe_exchange.hpp"
#include "client/runtime_request.hpp"
#include "model/json_text.hpp"

namespace orvek {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Checks the rules of the exchange as plain function calls, with no runtime, folder or thread
// behind them. They follow the order of an exchange: the runtime's version and identity are
// judged, the request is put into its exact HTTP form, the answer's headers are read, and a time
// limit is chosen from method and path. Most tests walk a table whose rows sit on either side of a
// boundary, and the tests share no state, so they can run in any order.
TEST(DaemonVersion, ReadsThreeDecimalParts) {
    struct Case {
        std::string_view text;
        std::optional<DaemonVersion> expected;
    };
    // A part may have a leading plus or leading zeros, so "+0.01.040" reads as 0.1.40, but a plus
    // without digits is refused. 4294967295 is the largest 32-bit value; one more is refused and
    // does not wrap to 0. Blanks, a fourth part and a trailing dot are refused too.
    const Case cases[] = {
        {"0.1.37", DaemonVersion{0, 1, 37}},
        {"+0.01.040", DaemonVersion{0, 1, 40}},
        {"1.0.0", DaemonVersion{1, 0, 0}},
        {"4294967295.0.0", DaemonVersion{4294967295u, 0, 0}},
        {"4294967296.0.0", std::nullopt},
        {"0.1", std::nullopt},
        {"0.1.40.0", std::nullopt},
        {"0.1.40.", std::nullopt},
        {"v0.1.40", std::nullopt},
        {"-0.1.40", std::nullopt},
        {"0.+.40", std::nullopt},
        {"0..40", std::nullopt},
        {"0.1.4 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_daemon_version(c.text), c.expected) << c.text;
    }
    // Parts compare from left to right as numbers: 0.1.40 is below 0.2.0 although 40 is greater
    // than 0, because the second part already decides.
    EXPECT_LT((DaemonVersion{0, 1, 40}), (DaemonVersion{0, 2, 0}));
    EXPECT_LT((DaemonVersion{0, 9, 99}), (DaemonVersion{1, 0, 0}));
}

// Reduces the check to "ok" or to status and code in one text, so a table row can hold the
// outcome. The default server pid matches the 4242 in the test bodies. A body that is not JSON
// gives a text of its own, so a slip in a table is not mistaken for a refusal.
std::string identity_outcome(std::string_view body, std::string_view path = "/v1/me",
                             std::uint32_t server_pid = 4242) {
    const auto value = parse_json_text(body);
    if (!value) return "unreadable test body";
    const auto info = check_daemon_info(*value, server_pid, path);
    if (info) return "ok";
    return std::to_string(info.error().status) + " " + info.error().code;
}

TEST(DaemonInfo, ChecksRunInOrderAndTheFirstFailureDecides) {
    struct Case {
        std::string_view body;
        std::string_view expected;
    };
    // The order is pid, protocol, instance, version. Pid and protocol must be JSON integers:
    // 4242.0 and 1.0 are refused although they equal the wanted numbers. The lowest accepted
    // version is 0.1.37, with 0.1.36 just below it, and a version that cannot be read counts as
    // too old. Unknown members such as "extra" do no harm.
    const Case cases[] = {
        {R"({"pid":4242,"protocol":1,"instance":"a","version":"0.1.37"})", "ok"},
        {R"({"pid":4242,"protocol":1,"instance":"a","version":"+0.1.37","extra":true})", "ok"},
        {R"({"protocol":1,"instance":"a","version":"0.1.40"})", "403 untrusted_daemon_peer"},
        {R"({"pid":4242.0,"protocol":1,"instance":"a","version":"0.1.40"})",
         "403 untrusted_daemon_peer"},
        {R"({"pid":4243,"protocol":1,"instance":"a","version":"0.1.40"})",
         "403 untrusted_daemon_peer"},
        {R"({"pid":-4242,"protocol":1,"instance":"a","version":"0.1.40"})",
         "403 untrusted_daemon_peer"},
        {R"({"pid":"4242","protocol":1,"instance":"a","version":"0.1.40"})",
         "403 untrusted_daemon_peer"},
        {R"([4242, 1, "a", "0.1.40"])", "403 untrusted_daemon_peer"},
        // The pid is checked before everything else.
        {R"({"pid":1,"protocol":2,"instance":"","version":1})", "403 untrusted_daemon_peer"},
        {R"({"pid":4242,"protocol":"1","instance":"a","version":"0.1.40"})",
         "502 daemon_protocol_mismatch"},
        {R"({"pid":4242,"protocol":1.0,"instance":"a","version":"0.1.40"})",
         "502 daemon_protocol_mismatch"},
        {R"({"pid":4242,"protocol":1e0,"instance":"a","version":"0.1.40"})",
         "502 daemon_protocol_mismatch"},
        {R"({"pid":4242,"protocol":2,"instance":"a","version":"0.1.40"})",
         "502 daemon_protocol_mismatch"},
        {R"({"pid":4242,"protocol":1,"instance":"","version":"0.1.40"})",
         "502 daemon_protocol_mismatch"},
        {R"({"pid":4242,"protocol":1,"instance":7,"version":"0.1.40"})",
         "502 daemon_protocol_mismatch"},
        {R"({"pid":4242,"protocol":1,"version":"0.1.40"})", "502 daemon_protocol_mismatch"},
        {R"({"pid":4242,"protocol":1,"instance":"a","version":"0.1.36"})",
         "502 daemon_update_required"},
        {R"({"pid":4242,"protocol":1,"instance":"a","version":"0.1"})",
         "502 daemon_update_required"},
        {R"({"pid":4242,"protocol":1,"instance":"a","version":"0.1.37.0"})",
         "502 daemon_update_required"},
        {R"({"pid":4242,"protocol":1,"instance":"a","version":"v0.1.40"})",
         "502 daemon_update_required"},
        {R"({"pid":4242,"protocol":1,"instance":"a","version":0.140})",
         "502 daemon_update_required"},
        {R"({"pid":4242,"protocol":1,"instance":"a"})", "502 daemon_update_required"},
        {R"({"pid":4242,"protocol":1,"instance":"a","version":"0.2.0"})", "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(identity_outcome(c.body), c.expected) << c.body;
}

// Here the reported pid and the server's pid are both 0, so the comparison that would give 403
// passes and the range rule answers with 502 instead.
TEST(DaemonInfo, PidRangeIsCheckedAfterProtocol) {
    // A server pid of 0 never comes from the socket checks, but the range
    // rule still stands on its own.
    EXPECT_EQ(identity_outcome(R"({"pid":0,"protocol":1,"instance":"a","version":"0.1.40"})",
                               "/v1/me", 0),
              "502 daemon_protocol_mismatch");
}

TEST(DaemonInfo, UnreadNeedsVersion0140OnThatExactPath) {
    // Version 0.1.39 meets the general minimum of 0.1.37, so a refusal below can come only from
    // the stricter rule for the unread path.
    const std::string_view old_runtime =
        R"({"pid":4242,"protocol":1,"instance":"a","version":"0.1.39"})";
    const std::string_view new_runtime =
        R"({"pid":4242,"protocol":1,"instance":"a","version":"0.1.40"})";
    EXPECT_EQ(identity_outcome(old_runtime, "/local/v1/unread"), "503 unread_runtime_unsupported");
    EXPECT_EQ(identity_outcome(new_runtime, "/local/v1/unread"), "ok");
    // With a query the text is no longer exactly the unread path, so the stricter rule does not
    // apply and the old runtime is accepted.
    EXPECT_EQ(identity_outcome(old_runtime, "/local/v1/unread?x=1"), "ok");
    EXPECT_EQ(identity_outcome(old_runtime, "/local/v1/sync"), "ok");
}

TEST(RuntimeRequest, IdentityRequestCarriesOnlyHost) {
    const auto identity = identity_request();
    EXPECT_EQ(identity.method, "GET");
    EXPECT_EQ(identity.target, "/local/v1/info");
    // There is no "Connection: close" here, since the real request has to follow on the same
    // connection.
    ASSERT_EQ(identity.headers.size(), 1u);
    EXPECT_EQ(identity.headers[0], (std::pair<std::string, std::string>{"Host", "localhost"}));
    EXPECT_TRUE(identity.body.empty());
}

// A request with each optional part filled in, as the starting point for tests that change one
// value. The initializer goes by position, so it must follow the order of the fields. The body's
// members are written out of order on purpose: "z" before "a", and "d" before "c".
DaemonRequest full_request() {
    return DaemonRequest{json{{"z", 1}, {"a", {{"d", true}, {"c", nullptr}}}},
                         "POST",
                         "/v1/conversations/conv_1/messages?x=1",
                         "/nowhere",
                         "https://api.quendral.example",
                         "hmn1_token",
                         true,
                         "0123456789abcdef0123456789abcdef"};
}

TEST(RuntimeRequest, EveryHeaderInItsPlaceAndTheBodyCompactAndSorted) {
    const auto out = assemble_request(full_request());
    ASSERT_TRUE(out);
    // Comparing whole lists fixes the order as well as the values. The length of 31 is the byte
    // count of the sorted body below, without blanks: 24 up to the end of the inner object, then a
    // comma, the five bytes of "z":1 and the closing brace.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Host", "localhost"},
        {"Connection", "close"},
        {"Accept", "application/json"},
        {"x-quendral-api-base", "https://api.quendral.example"},
        {"Authorization", "Bearer hmn1_token"},
        {"x-quendral-expect-actor", "human"},
        {"x-quendral-local-read", "snapshot"},
        {"idempotency-key", "0123456789abcdef0123456789abcdef"},
        {"Content-Type", "application/json"},
        {"Content-Length", "31"},
    };
    EXPECT_EQ(out->headers, expected);
    EXPECT_EQ(out->body, R"({"a":{"c":null,"d":true},"z":1})");
    EXPECT_EQ(out->target, "/v1/conversations/conv_1/messages?x=1");
}

TEST(RuntimeRequest, BodylessPostSaysItsLengthAndGetDoesNot) {
    DaemonRequest post{std::nullopt, "POST", "/local/v1/sync", "/nowhere", "https://a.example",
                       std::nullopt, false,  std::nullopt};
    auto out = assemble_request(post);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->headers.back(), (std::pair<std::string, std::string>{"Content-Length", "0"}));
    // Only the method changes, so the missing length is due to it alone. The API base is then the
    // last header, because this request has no token, snapshot flag, key or body.
    post.method = "GET";
    out = assemble_request(post);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->headers.back().first, "x-quendral-api-base");
}

TEST(RuntimeRequest, ValuesHttpCannotCarryRefuseTheWholeRequest) {
    struct Case {
        std::string_view what;
        std::function<void(DaemonRequest&)> change;
    };
    // Each case spoils one value of a request that is otherwise accepted, so the refusal can have
    // no other cause. The key with the NUL is built with its length of 7, since a plain literal
    // would end at the NUL and leave a valid "abc".
    const Case refused_cases[] = {
        {"line feed in the API base",
         [](DaemonRequest& r) { r.api_base = "https://api.quendral.example\nx-evil: 1"; }},
        {"carriage return in the token", [](DaemonRequest& r) { r.token = "hmn1_a\r"; }},
        {"NUL in the key",
         [](DaemonRequest& r) { r.idempotency_key = std::string("abc\0def", 7); }},
        {"DEL in the key", [](DaemonRequest& r) { r.idempotency_key = "abc\x7f"; }},
        {"blank in the path", [](DaemonRequest& r) { r.path = "/v1/me two"; }},
        {"fragment in the path", [](DaemonRequest& r) { r.path = "/v1/me#part"; }},
        // Not UTF-8: there is no JSON text for it.
        {"body not UTF-8", [](DaemonRequest& r) { r.body = json(std::string("\xff\xfe")); }},
    };
    for (const auto& [what, change] : refused_cases) {
        DaemonRequest request = full_request();
        change(request);
        const auto out = assemble_request(request);
        ASSERT_FALSE(out) << what;
        // One value that cannot be sent refuses the request as a whole; it is neither dropped nor
        // escaped.
        EXPECT_EQ(out.error(), make_error_reply(400, "invalid_request")) << what;
    }
    // A tab is allowed in a header value.
    DaemonRequest request = full_request();
    request.token = "hmn1_\ttab";
    EXPECT_TRUE(assemble_request(request));
}

TEST(RuntimeRequest, MethodNamesAreHttpTokens) {
    // Lower case and the listed punctuation are token characters, so a method need not be a known
    // one to pass.
    for (std::string_view good : {"GET", "POST", "delete", "M-SEARCH", "X!#$%&'*+.^_`|~9"}) {
        EXPECT_TRUE(is_http_method(good)) << good;
    }
    // An empty name, blanks, control characters, brackets, slashes and bytes outside ASCII are
    // refused. A line feed in the method would otherwise end the request line early.
    for (std::string_view bad : {"", "GE T", "GET\n", "G(ET)", "GÉT", "GET/"}) {
        EXPECT_FALSE(is_http_method(bad)) << bad;
    }
}

TEST(AnswerHeaders, ExactlyOnceWithExactlyThatValue) {
    boost::beast::http::fields headers;
    headers.insert("X-Quendral-Daemon-Protocol", "1");
    // insert adds a second field where set would replace the first, so this header really occurs
    // twice.
    headers.insert("x-quendral-actor", "human");
    headers.insert("x-quendral-actor", "human");
    headers.insert("x-other", "01");
    // The field was stored with capitals and is found in lower case: names ignore case, whereas
    // values must match byte for byte, so "01" is not "1" below.
    EXPECT_TRUE(header_is_exactly(headers, "x-quendral-daemon-protocol", "1"));
    EXPECT_FALSE(header_is_exactly(headers, "x-quendral-actor", "human"));
    EXPECT_FALSE(header_is_exactly(headers, "x-other", "1"));
    // A missing header is not the same as one with an empty value, even when the empty value is
    // asked for.
    EXPECT_FALSE(header_is_exactly(headers, "x-missing", ""));
}

TEST(AnswerHeaders, RelayedCodeOnlyWhenOnceShortAndLowerCase) {
    // Adds one header field per value, so an empty list means no header and two values mean the
    // header was sent twice.
    const auto code_of = [](std::vector<std::string> values) {
        boost::beast::http::fields headers;
        for (const auto& value : values) headers.insert("X-Quendral-Error-Code", value);
        return relayed_error_code(headers);
    };
    EXPECT_EQ(code_of({"not_found"}), "not_found");
    // An empty code is passed on as it is; it is not replaced by request_failed, which stands for
    // a missing or malformed header.
    EXPECT_EQ(code_of({""}), "");
    EXPECT_EQ(code_of({std::string(80, 'a')}), std::string(80, 'a'));
    // Eighty characters are the longest code passed on. One more gives the general code, not a
    // shortened one.
    EXPECT_EQ(code_of({std::string(81, 'a')}), "request_failed");
    EXPECT_EQ(code_of({"Not_found"}), "request_failed");
    EXPECT_EQ(code_of({"not-found"}), "request_failed");
    EXPECT_EQ(code_of({"a", "a"}), "request_failed");
    EXPECT_EQ(code_of({}), "request_failed");
}

TEST(TimeLimits, LongLimitsOnlyForTheFourPostRoutesAsWritten) {
    // Default limits, so the expected times are the defaults themselves: changing one of them
    // means changing this table.
    const ExchangeLimits limits;
    struct Case {
        std::string_view method;
        std::string_view path;
        std::chrono::milliseconds expected;
    };
    // The method and the whole path must match exactly. A trailing slash, a query, another method
    // or "post" in lower case falls back to the ordinary 5 s.
    const Case cases[] = {
        {"POST", "/local/v1/sync", 30s},
        {"POST", "/local/v1/model/check", 16s},
        {"POST", "/local/v1/model/catalog", 26s},
        {"POST", "/local/v1/managed-agents/access", 30s},
        {"POST", "/local/v1/sync/", 5s},
        {"POST", "/local/v1/sync?full=1", 5s},
        {"GET", "/local/v1/sync", 5s},
        {"PUT", "/local/v1/model/check", 5s},
        {"GET", "/local/v1/model/check", 5s},
        {"post", "/local/v1/sync", 5s},
        {"POST", "/v1/me", 5s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exchange_time_limit(limits, c.method, c.path), c.expected)
            << c.method << " " << c.path;
    }
}

}  // namespace
}  // namespace orvek
