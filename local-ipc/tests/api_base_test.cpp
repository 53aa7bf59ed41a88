// The API base rules: canonical texts (the session store's key), refusals,
// the environment override, and the percent escapes they are built from.
#include "ipc/api_base.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "ipc/percent_encoding.hpp"

namespace {

using orvek::canonicalize_api_base;
using orvek::validate_api_base;

// One row of the table: `expected` is the canonical text, or nullopt where the input must be
// refused.
struct CanonicalCase {
    const char* input;
    std::optional<std::string> expected;
};

const CanonicalCase canonical_cases[] = {
    {"HTTPS://API.Example.COM:443/v1/", "https://api.example.com"},
    {"https://api.quendral.example", "https://api.quendral.example"},
    {"https://api.example.com/", "https://api.example.com"},
    {"https://api.example.com/v1", "https://api.example.com"},
    {"https://api.example.com/v1///", "https://api.example.com"},
    // Only a lower-case "/v1" goes, only once, and only at the end.
    {"https://api.example.com/V1", "https://api.example.com/V1"},
    {"https://api.example.com/Path/V1/", "https://api.example.com/Path/V1"},
    {"https://api.example.com/a/v1", "https://api.example.com/a"},
    {"https://api.example.com/v1/v1/", "https://api.example.com/v1"},
    {"https://api.example.com/v1/a", "https://api.example.com/v1/a"},
    {"https://api.example.com/v10", "https://api.example.com/v10"},
    // A host named "v1" loses its own name to the suffix rule, and the
    // remainder is no base at all.
    {"https://v1", std::nullopt},
    {"https://v1/", std::nullopt},
    {"https://v1/v1", "https://v1"},
    // Default ports, only for the matching scheme.
    {"https://api.example.com:443", "https://api.example.com"},
    {"https://api.example.com:80", "https://api.example.com:80"},
    {"https://api.example.com:8443/", "https://api.example.com:8443"},
    {"https://api.example.com:", "https://api.example.com"},
    {"https://api.example.com:0443", "https://api.example.com:0443"},
    {"http://localhost:80/", "http://localhost"},
    {"http://localhost:443", "http://localhost:443"},
    {"http://localhost:8080/v1", "http://localhost:8080"},
    {"HTTP://LOCALHOST", "http://localhost"},
    {"http://127.0.0.1:80", "http://127.0.0.1"},
    {"http://127.1:3000/", "http://127.1:3000"},
    {"http://[::1]:80/", "http://[::1]"},
    {"http://[::1]:8080/v1", "http://[::1]:8080"},
    // Re-encoding: escaped host letters become plain lower case, a tilde is
    // unreserved, other escapes get upper-case hex, non-ASCII host letters are
    // lower-cased and percent-encoded rather than punycoded.
    {"https://ex%41mple.com", "https://example.com"},
    {"https://api.example.com/%7efoo/%7E", "https://api.example.com/~foo/~"},
    {"https://api.example.com/a%2ab", "https://api.example.com/a%2Ab"},
    {"https://api.example.com/a*b", "https://api.example.com/a%2Ab"},
    {"https://api.example.com/%76%31", "https://api.example.com"},
    {"https://api.example.com/A@b:c;d=e", "https://api.example.com/A@b:c;d=e"},
    {"https://api.example.com/é", "https://api.example.com/%C3%A9"},
    {"https://Ü.example", "https://%C3%BC.example"},
    {"https://İ.example", "https://i.example"},
    {"https://%C4%B0.example", "https://i.example"},
    {"http://ｌｏｃａｌｈｏｓｔ",
     "http://%EF%BD%8C%EF%BD%8F%EF%BD%83%EF%BD%81%EF%BD%8C%EF%BD%88%EF%BD%8F%EF%BD%93%EF%BD%94"},
    {"http://%6C%6Fcalhost/", "http://localhost"},
    // Refused.
    {"", std::nullopt},
    {"api.example.com", std::nullopt},
    {"ftp://api.example.com", std::nullopt},
    {"https://", std::nullopt},
    {"https:///v1", std::nullopt},
    {"https://user@api.example.com", std::nullopt},
    {"https://:@api.example.com", std::nullopt},
    {"https://api.example.com/?", std::nullopt},
    {"https://api.example.com/?a=b", std::nullopt},
    {"https://api.example.com/#", std::nullopt},
    {"https://api.example.com/a b", std::nullopt},
    {"https://api.example.com/a\tb", std::nullopt},
    {"https://api.example.com\\v1", std::nullopt},
    {"https://api.example.com/\x7f", std::nullopt},
    {"https://api.example.com/\u0085", std::nullopt},
    {"https://api.example.com/./v1", std::nullopt},
    {"https://api.example.com/a/../b", std::nullopt},
    {"https://api.example.com/%2e", std::nullopt},
    {"https://api.example.com/%2E%2e/x", std::nullopt},
    {"https://api.example.com/a%2fb", std::nullopt},
    {"https://api.example.com/a%5Cb", std::nullopt},
    {"https://api.example.com//v1", std::nullopt},
    {"https://api.example.com/a//b", std::nullopt},
    {"https://api.example.com:65536", std::nullopt},
    {"https://api.example.com:443:", std::nullopt},
    {"https://api.example.com/%zz", std::nullopt},
    {"https://api.example.com/%", std::nullopt},
    {"https://api.example.com/%4", std::nullopt},
    {"https://api%2.example.com", std::nullopt},
    {"https://127.0.0.256", std::nullopt},
    {"http://api.example.com", std::nullopt},
    {"http://localhost.", std::nullopt},
    {"http://sub.localhost", std::nullopt},
    {"http://128.0.0.1", std::nullopt},
    {"http://[::ffff:127.0.0.1]", std::nullopt},
    {"http://[::2]", std::nullopt},
};

TEST(ApiBase, CanonicalisesOrRefusesEachCase) {
    for (const auto& c : canonical_cases) {
        // Names the input in a failure message; the expectation does not stop the loop, so the
        // remaining rows still run.
        SCOPED_TRACE(c.input);
        EXPECT_EQ(canonicalize_api_base(c.input), c.expected);
    }
}

// Feeds each accepted result back in. The text has to pass validation and, apart from the suffix
// exception, canonicalise to itself; otherwise one base could end up under two different keys.
TEST(ApiBase, CanonicalTextIsStable) {
    for (const auto& c : canonical_cases) {
        // Refused rows have no text to feed back.
        if (!c.expected) continue;
        SCOPED_TRACE(c.input);
        EXPECT_TRUE(validate_api_base(*c.expected));
        // "https://v1/v1" shows the one exception: the suffix rule strips a
        // canonical text that ends in "/v1" again.
        if (*c.expected != "https://v1" && !c.expected->ends_with("/v1")) {
            EXPECT_EQ(canonicalize_api_base(*c.expected), c.expected);
        }
    }
}

TEST(ApiBase, ValidationIsExactAboutTheScheme) {
    EXPECT_TRUE(validate_api_base("https://api.example.com"));
    EXPECT_FALSE(validate_api_base("HTTPS://api.example.com"))
        << "only canonicalisation lower-cases the scheme";
    // The URL parser would accept a special scheme without its slashes and read the rest as the
    // host, so validation has to insist on "//" itself.
    EXPECT_FALSE(validate_api_base("https:api.example.com"));
    // Validation alone does not decode escapes; the WHATWG parser accepts a
    // stray "%", canonicalisation does not.
    EXPECT_TRUE(validate_api_base("https://api.example.com/%zz"));
    // A lone 0xFF byte is not valid UTF-8, and unlike the stray "%" above it is refused.
    EXPECT_FALSE(validate_api_base("https://api.example.com/\xff"));
}

// Builds a stand-alone lookup for api_base_url, so the tests do not depend on the variables of the
// process that runs them.
orvek::EnvironmentLookup environment_of(std::map<std::string, std::string> values) {
    // The map is moved into the lambda, so the lookup owns its values and can outlive this call.
    // An unset name gives nullopt, while a name set to "" gives an empty string, and the tests
    // below rely on that difference.
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        // The map's default comparison takes only std::string keys, so the view has to be copied
        // for the search.
        const auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(ApiBase, EnvironmentOverridesTheBuiltInBase) {
    // With nothing set, the built-in base is returned.
    EXPECT_EQ(orvek::api_base_url(environment_of({})), "https://api.quendral.example");
    // An override goes through the same canonicalisation as the table: lower-case scheme, no
    // trailing slash, no "/v1".
    EXPECT_EQ(
        orvek::api_base_url(environment_of({{"QUENDRAL_API_URL", "HTTP://127.0.0.1:8080/v1/"}})),
        "http://127.0.0.1:8080");
    // A set value that is no valid base leaves the program without one rather
    // than falling back to the built-in base.
    EXPECT_EQ(orvek::api_base_url(environment_of({{"QUENDRAL_API_URL", ""}})), std::nullopt);
    // Plain http to a host that is not loopback is refused here too.
    EXPECT_EQ(orvek::api_base_url(environment_of({{"QUENDRAL_API_URL", "http://api.example.com"}})),
              std::nullopt);
    EXPECT_EQ(
        orvek::api_base_url(environment_of({{"QUENDRAL_API_URL", "https://api.example.com/\xff"}})),
        std::nullopt);
    // The escapes are well formed but decode to C3 28, a lead byte without its continuation byte,
    // so the host is not valid UTF-8.
    EXPECT_EQ(orvek::api_base_url(environment_of({{"QUENDRAL_API_URL", "https://%C3%28.example"}})),
              std::nullopt);
}

// Decoding is strict and all or nothing: one bad escape refuses the whole text, even after good
// ones, as in "ok%20then%". It makes a single pass, so "%2525" gives "%25" and not "%". The
// decoded bytes need not be valid UTF-8, as "%ff%C3%28" shows.
TEST(PercentEscapes, Decode) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"%41%6a%6A", "Ajj"},
        {"a%2Fb%2f", "a/b/"},
        {"%ff%C3%28", "\xff\xc3\x28"},
        {"%2525", "%25"},
        {"%", std::nullopt},
        {"a%4", std::nullopt},
        {"%4g", std::nullopt},
        {"%g4", std::nullopt},
        {"a%%41", std::nullopt},
        {"ok%20then%", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(orvek::decode_percent_escapes(c.input), c.expected);
    }
    // Kept out of the table because a string literal would stop at the NUL; the explicit length
    // makes the expected text one zero byte.
    EXPECT_EQ(orvek::decode_percent_escapes("%00"), std::string(1, '\0'));
}

// Letters, digits and "-._~" stay as they are whatever set is given; other bytes stay only if the
// set lists them.
TEST(PercentEscapes, EncodeKeepsUnreservedAndTheGivenSet) {
    // Together with the checks below, the sizes pin both sets exactly: each of the 17 and 9
    // distinct characters must be kept, which leaves no room for another.
    EXPECT_EQ(orvek::authority_kept_set.size(), 17u);
    EXPECT_EQ(orvek::path_kept_set.size(), 9u);

    const std::string unreserved = "azAZ09-._~";
    EXPECT_EQ(orvek::encode_percent_escapes(unreserved, ""), unreserved);
    EXPECT_EQ(orvek::encode_percent_escapes("!$&'()*+,;=:[]<>\"", orvek::authority_kept_set),
              "!$&'()*+,;=:[]<>\"");
    EXPECT_EQ(orvek::encode_percent_escapes("$&+,/:;=@", orvek::path_kept_set), "$&+,/:;=@");
    // These belong to the authority set but not to the path set, so they are escaped in a path.
    // This is why the table turns "/a*b" into "/a%2Ab".
    EXPECT_EQ(orvek::encode_percent_escapes("!'()*[]<>\"", orvek::path_kept_set),
              "%21%27%28%29%2A%5B%5D%3C%3E%22");
    // Left unescaped in an authority, "/" would end it and "@" would mark off credentials.
    EXPECT_EQ(orvek::encode_percent_escapes("/@", orvek::authority_kept_set), "%2F%40");
    // "%" is escaped like any other byte, so the encoder has to be given decoded text; "%41" would
    // come out as "%2541".
    EXPECT_EQ(orvek::encode_percent_escapes("a b%?#\\", orvek::path_kept_set), "a%20b%25%3F%23%5C");
    // Encoding works byte by byte without checking UTF-8, so the stray 0xFF is escaped rather than
    // refused.
    EXPECT_EQ(orvek::encode_percent_escapes("é\xff", orvek::path_kept_set), "%C3%A9%FF");
    // The explicit length keeps the NUL and the "b" after it in the input.
    EXPECT_EQ(orvek::encode_percent_escapes(std::string("a\0b", 3), orvek::path_kept_set), "a%00b");
}

}  // namespace
