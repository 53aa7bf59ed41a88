// The built-in configuration: identity, the one window, the security policy
// as served, and the single command grant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "config/icons.hpp"
#include "webview/png_image.hpp"

namespace orvek {
namespace {

// The version is written once, in package.json; the build hands it to the
// configuration and to the session answer.
TEST(BuiltInConfiguration, VersionIsPackageJsonsVersion) {
    // The test's environment must supply this variable; building a string from a null pointer
    // below would be undefined, hence the ASSERT.
    const char* source_dir = std::getenv("ORVEK_SOURCE_DIR");
    ASSERT_NE(source_dir, nullptr);
    std::ifstream package(std::string(source_dir) + "/package.json");
    const auto version = nlohmann::json::parse(package).at("version").get<std::string>();
    BuiltInConfiguration config = built_in_configuration();
    EXPECT_EQ(config.identity.version, version);
    EXPECT_EQ(kProgramVersion, version);
    // Wrapping the expected side in an optional lets a version that does not parse compare as
    // unequal instead of being dereferenced.
    EXPECT_EQ(std::optional(config.version), parse_semantic_version(version));
}

TEST(BuiltInConfiguration, IdentityAndWindow) {
    BuiltInConfiguration config = built_in_configuration();
    EXPECT_EQ(config.identity.product_name, "ORVEK");
    EXPECT_EQ(config.identity.identifier, "com.tallowmeric.orvek");

    // `front()` on an empty list is undefined, so the count is asserted first.
    ASSERT_EQ(config.windows.size(), 1u);
    const webview::WindowSettings& main = config.windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "ORVEK");
    EXPECT_EQ(main.size.width, 1040);
    EXPECT_EQ(main.size.height, 700);
    ASSERT_TRUE(main.min_size.has_value());
    EXPECT_EQ(main.min_size->width, 680);
    EXPECT_EQ(main.min_size->height, 500);
    EXPECT_FALSE(main.create_at_startup);  // the set-up step creates it
    EXPECT_TRUE(main.visible);
    EXPECT_TRUE(main.resizable);
    EXPECT_EQ(main.entry_page, "index.html");
}

TEST(BuiltInConfiguration, PolicyTextDirectiveByDirective) {
    BuiltInConfiguration config = built_in_configuration();
    // The comparison is exact, so directive order, the `; ` separators and the missing final
    // semicolon all count. The adjacent literals join into one string. As `default-src` is 'none',
    // a kind of fetch that no other directive covers is blocked, so a new kind of resource needs
    // its own entry here.
    EXPECT_EQ(
        policy_text(config.policy),
        "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' "
        "data:; "
        "img-src 'self' https://avatars.quendral.example; connect-src orvek-ipc:; base-uri 'none'; "
        "form-action 'none'; frame-ancestors 'none'");
    // What the layer serves is exactly that text.
    webview::AppConfig app = to_app_config(config, {}, {});
    EXPECT_EQ(app.serve.content_security_policy, policy_text(config.policy));
    EXPECT_EQ(app.origin.root_url(), "orvek://app/");
    // This is the same scheme that `connect-src` allows, written here without the colon.
    EXPECT_EQ(app.refusing_schemes, std::vector<std::string>{"orvek-ipc"});
}

TEST(BuiltInConfiguration, DevelopmentPolicyAddsOnlyTheServerSocket) {
    auto production = content_security_policy(PolicyKind::production);
    auto development = content_security_policy(PolicyKind::development);
    // The loop walks both lists by one index, so the sizes must agree first; the directives must
    // also come in the same order.
    ASSERT_EQ(production.size(), development.size());
    for (std::size_t i = 0; i < production.size(); ++i) {
        EXPECT_EQ(production[i].name, development[i].name);
        if (production[i].name == "connect-src") {
            auto expected = production[i].sources;
            // The socket has to come last: if production listed only `a`, development must list
            // `a` and then the socket.
            expected.push_back("ws://127.0.0.1:1420");
            EXPECT_EQ(development[i].sources, expected);
        } else {
            EXPECT_EQ(development[i].sources, production[i].sources);
        }
    }
}

TEST(BuiltInConfiguration, OneCapabilityGrantsOnlyDesktop) {
    BuiltInConfiguration config = built_in_configuration();
    // The entries are checked by position, so the allowing permission must stay ahead of the
    // denying one.
    ASSERT_EQ(config.permissions.size(), 2u);
    EXPECT_EQ(config.permissions[0].identifier, "allow-desktop");
    EXPECT_EQ(config.permissions[0].allow, std::vector<std::string>{"desktop"});
    EXPECT_TRUE(config.permissions[0].deny.empty());
    EXPECT_EQ(config.permissions[1].identifier, "deny-desktop");
    EXPECT_TRUE(config.permissions[1].allow.empty());
    EXPECT_EQ(config.permissions[1].deny, std::vector<std::string>{"desktop"});

    ASSERT_EQ(config.capabilities.size(), 1u);
    const webview::Capability& main = config.capabilities.front();
    EXPECT_EQ(main.identifier, "main");
    EXPECT_EQ(main.windows, std::vector<std::string>{"main"});
    // A capability lists command names, not permission identifiers: `desktop`, not
    // `allow-desktop`.
    EXPECT_EQ(main.commands, std::vector<std::string>{"desktop"});
    EXPECT_TRUE(main.local_pages_only);
}

TEST(SemanticVersion, ReadsOnlyPlainTriples) {
    EXPECT_EQ(parse_semantic_version("0.2.67"), (SemanticVersion{0, 2, 67}));
    EXPECT_EQ(parse_semantic_version("10.0.1"), (SemanticVersion{10, 0, 1}));
    // Refused here are too few parts, an empty last part, a leading zero, a fourth part, a sign,
    // letters and a suffix. A lone zero is fine, as in 0.2.67, while `1.2.3-rc` is refused
    // although semantic versioning itself permits pre-release suffixes.
    for (const char* bad :
         {"", "1", "1.2", "1.2.", "01.2.3", "1.2.3.4", "1.-2.3", "a.b.c", "1.2.3-rc"}) {
        EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
    }
}

TEST(ProgramIcon, SixSizesOfOurOwnPictureAndTheTrayPicture) {
    const auto& images = program_icon_images();
    ASSERT_EQ(images.size(), 6u);
    for (const IconImage& image : images) {
        auto picture = webview::decode_png(
            {reinterpret_cast<const unsigned char*>(image.png.data()), image.png.size()});
        // Stops at the first picture that does not decode and names its size, since the checks
        // below need the decoded image.
        ASSERT_TRUE(picture.has_value()) << image.pixels;
        EXPECT_EQ(gdk_pixbuf_get_width(picture->get()), image.pixels);
        EXPECT_EQ(gdk_pixbuf_get_height(picture->get()), image.pixels);
        EXPECT_TRUE(gdk_pixbuf_get_has_alpha(picture->get()));
        EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(picture->get()), 8);
    }
    // Ties the lookup to the list: the 32-pixel picture must be the second entry. Only the byte
    // lengths are compared.
    EXPECT_EQ(program_icon_image(32).size(), images[1].png.size());
    // A size that is not in the set gives an empty result, not the nearest picture.
    EXPECT_TRUE(program_icon_image(20).empty());
}

TEST(ProgramIcon, DamagedPictureIsAnError) {
    auto bytes = program_icon_image(32);
    // Forty bytes keep the 8-byte PNG signature and the 25-byte header chunk whole and cut off 7
    // bytes later, so the decoder must fail on missing image data, not on an unrecognised format.
    // The picture must be at least 40 bytes long for this range to be valid.
    std::vector<unsigned char> damaged(bytes.begin(), bytes.begin() + 40);
    EXPECT_FALSE(webview::decode_png(damaged).has_value());
}

}  // namespace
}  // namespace orvek
