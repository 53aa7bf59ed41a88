// The rules a device-code grant must meet before its code is shown and its
// page opened, and what begin_login answers for a grant that breaks them.

#include "bridge/grant_check.hpp"
#include "login_test_support.hpp"

namespace orvek::testing {
namespace {

// Holds check_grant to tables of cases, each built from one valid grant with only the fields under
// test replaced, so a refusal can be traced to those fields. A further case pins the parsed
// address that an accepted grant yields. The last test sends grants as JSON through the fake
// runtime and begin_login, and looks at both the answer and the login state left behind. kSecret
// is the device code in both halves; two address cases also spell it out as plain text and have to
// change with it.
constexpr std::string_view kSecret = "dc-secret-1";

// Must itself pass check_grant, or the refused cases would pass for the wrong reason. The values
// go in by position: device code, user code, address, lifetime, interval.
Grant valid_grant() {
    return Grant{std::string(kSecret), "WDJB-MJHT", "https://quendral.example/activate", 600, 5};
}

// `https://quendral.example/` padded so that the whole address has `bytes`.
std::string address_of_length(std::size_t bytes) {
    const std::string head = "https://quendral.example/";
    const std::string tail = "/activate";
    // The fixed parts take 25 and 9 bytes, so 2048 gives 2014 letters of padding. Anything under
    // 34 would wrap the unsigned subtraction and ask for an impossibly long string.
    return head + std::string(bytes - head.size() - tail.size(), 'a') + tail;
}

TEST(GrantCheck, UserCodes) {
    // Two groups of four around a hyphen. The accepted codes use capitals and the digits 2 to 7,
    // while 0, 1, 8 and 9 are refused; lower case is refused rather than raised to capitals.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"WDJB-MJHT", true},  {"ABCD-2345", true},  {"2345-67ZZ", true},   {"wdjb-MJHT", false},
        {"WDJB-MJHt", false}, {"WDJ0-MJHT", false}, {"WDJ1-MJHT", false},  {"WDJ8-MJHT", false},
        {"WDJ9-MJHT", false}, {"WDJB-MJH", false},  {"WDJB-MJHTA", false}, {"WDJBXMJHT", false},
        {"WDJBM-JHT", false}, {"WDJB_MJHT", false}, {"WDJB-MJ T", false},  {"", false},
    };
    for (const auto& [code, accepted] : cases) {
        Grant grant = valid_grant();
        grant.user_code = code;
        EXPECT_EQ(check_grant(grant).has_value(), accepted) << "'" << code << "'";
    }
}

TEST(GrantCheck, LifetimeAndInterval) {
    struct Case {
        std::uint64_t expires_in;
        std::uint64_t interval;
        bool accepted;
    };
    // The lifetime runs from 1 to 600 and the interval from 1 to the lifetime. The pair 30 and 31
    // shows that the interval is measured against the grant's own lifetime, not against 600.
    const std::vector<Case> cases = {
        {600, 5, true},   {601, 5, false},   {0, 0, false},   {0, 1, false},  {1, 1, true},
        {600, 600, true}, {600, 601, false}, {600, 0, false}, {30, 30, true}, {30, 31, false},
    };
    for (const auto& c : cases) {
        Grant grant = valid_grant();
        grant.expires_in = c.expires_in;
        grant.interval = c.interval;
        EXPECT_EQ(check_grant(grant).has_value(), c.accepted)
            << "expires_in " << c.expires_in << ", interval " << c.interval;
    }
}

TEST(GrantCheck, VerificationAddresses) {
    // Several refused entries would become acceptable once parsed: with its tab dropped, the split
    // path reads as activate again. The text as sent therefore has to be checked too. An empty
    // query or fragment counts as one, so a bare question mark or hash is enough for refusal.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://quendral.example/activate", true},
        {"https://quendral.example/device/activate", true},
        {"https://quendral.example:8443/activate", true},
        // Plain http only to this machine, on any port.
        {"http://127.0.0.1/activate", true},
        {"http://127.0.0.2/activate", true},
        {"http://127.255.0.9:8080/activate", true},
        {"http://localhost/activate", true},
        {"http://localhost:3000/activate", true},
        {"HTTP://LOCALHOST/activate", true},
        {"http://[::1]/activate", true},
        {"http://[::1]:9000/activate", true},
        {"http://quendral.example/activate", false},
        {"http://128.0.0.1/activate", false},
        {"http://10.0.0.1/activate", false},
        {"http://localhost.example/activate", false},
        {"http://[::2]/activate", false},
        {"http://[::ffff:127.0.0.1]/activate", false},
        {"ftp://quendral.example/activate", false},
        // The path, the query and the fragment.
        {"https://quendral.example/activate/", false},
        {"https://quendral.example/activated", false},
        {"https://quendral.example/", false},
        {"https://quendral.example/activate?x=1", false},
        {"https://quendral.example/activate?", false},
        {"https://quendral.example/activate#top", false},
        {"https://quendral.example/activate#", false},
        // Credentials and relative or broken addresses.
        {"https://user@quendral.example/activate", false},
        {"https://:secret@quendral.example/activate", false},
        {"/activate", false},
        {"https:///activate", false},  // the parser takes "activate" for the host
        {"https://exa mple/activate", false},
        // Characters the parser would drop or that a reader could split on.
        {"https://quendral.example/act ivate", false},
        {" https://quendral.example/activate", false},
        {"https://quendral.example/act\tivate", false},
        {"https://quendral.example\\activate", false},
        {"https://quendral.example/act\u00a0ivate", false},
        {"https://quendral.example/act\u2028ivate", false},
        {"https://quendral.example/act\u0085ivate", false},
        {"https://quendral.example/act\x7fivate", false},
        // Length.
        {address_of_length(2048), true},
        {address_of_length(2049), false},
        // The device code never goes to the browser.
        {"https://quendral.example/dc-secret-1/activate", false},
        {"https://dc-secret-1.example/activate", false},
    };
    for (const auto& [address, accepted] : cases) {
        Grant grant = valid_grant();
        grant.verification_uri = address;
        EXPECT_EQ(check_grant(grant).has_value(), accepted) << "'" << address << "'";
    }
}

TEST(GrantCheck, DeviceCodes) {
    struct Case {
        std::string device_code;
        std::string uri;
        bool accepted;
    };
    // The digit 9 occurs in neither the user code nor the address, so those rows test length
    // alone, from 1 to 2048 bytes. In the last row the lower-case code is absent from the address
    // as sent and appears only after parsing lowers the host.
    const std::vector<Case> cases = {
        {"9", "https://quendral.example/activate", true},
        {std::string(2048, '9'), "https://quendral.example/activate", true},
        {std::string(2049, '9'), "https://quendral.example/activate", false},
        {"", "https://quendral.example/activate", false},
        // Inside the user code.
        {"WDJB", "https://quendral.example/activate", false},
        {"B-M", "https://quendral.example/activate", false},
        // Inside the address as sent, or as the parser writes it out.
        {"activate", "https://quendral.example/activate", false},
        {"quendral", "https://QUENDRAL.example/activate", false},
    };
    for (const auto& c : cases) {
        Grant grant = valid_grant();
        grant.device_code = c.device_code;
        grant.verification_uri = c.uri;
        // Only the first 16 bytes are printed, which keeps the 2049-byte code out of the failure
        // message.
        EXPECT_EQ(check_grant(grant).has_value(), c.accepted)
            << "device code of " << c.device_code.size() << " bytes '"
            << c.device_code.substr(0, 16) << "' with " << c.uri;
    }
}

TEST(GrantCheck, AnswersTheParsedAddress) {
    Grant grant = valid_grant();
    // Parsing lowers the scheme and host, drops port 80 as the default for http, and resolves the
    // dot segments, which leaves /activate as the path.
    grant.verification_uri = "HTTP://LocalHost:80/a/../activate";
    const auto address = check_grant(grant);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->href(), "http://localhost/activate");
}

class BeginLoginGrant : public LoginFixture {};

TEST_F(BeginLoginGrant, GrantThatBreaksARuleOrCannotBeReadIsAnInvalidResponse) {
    const json good = {{"device_code", kSecret},
                       {"user_code", "WDJB-MJHT"},
                       {"verification_uri", "https://quendral.example/activate"},
                       {"expires_in", 600},
                       {"interval", 5}};
    std::vector<json> answers;
    answers.push_back(json{{"device_code", kSecret}});
    json lower = good;
    lower["user_code"] = "wdjb-mjht";
    answers.push_back(lower);
    // JSON can carry -1 and 1.5, but neither is a whole, unsigned count of seconds.
    json negative = good;
    negative["interval"] = -1;
    answers.push_back(negative);
    json fractional = good;
    fractional["expires_in"] = 1.5;
    answers.push_back(fractional);
    json plain_http = good;
    plain_http["verification_uri"] = "http://quendral.example/activate";
    answers.push_back(plain_http);
    answers.push_back(json::array());
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.dump());
        serve({route("POST", "/v1/auth/device", {json_answer(answer)})});
        EXPECT_EQ(outcome_text(run(begin_login(*desktop_))), R"(error 502 "invalid_response")");
        // The same desktop serves every round, so a login left active by one refused grant would
        // also show in the rounds after it.
        EXPECT_FALSE(login_state().active.has_value());
    }
    // The good grant comes last because it leaves a login active, which would break the
    // empty-state check above.
    serve({route("POST", "/v1/auth/device", {json_answer(good)})});
    // The whole answer is compared, so a device code added to it would fail here; the code is
    // expected only in the login state.
    EXPECT_EQ(outcome_text(run(begin_login(*desktop_))),
              R"(answer {"code":"WDJB-MJHT","expires_in":600,"interval":5})");
    ASSERT_TRUE(login_state().active.has_value());
    EXPECT_EQ(login_state().active->device_code, kSecret);
}

}  // namespace
}  // namespace orvek::testing
