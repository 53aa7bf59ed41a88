// The asset table of the local origin: the embedded front end matches dist/,
// and requests are answered with the right bytes, types and policy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/embedded.hpp"
#include "webview/local_origin.hpp"

namespace orvek::webview {
namespace {

// Without the variable, the tests must be started from the directory that contains dist.
std::filesystem::path source_dir() {
    const char* dir = std::getenv("ORVEK_SOURCE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

// Binary mode keeps line endings untouched, which the byte comparison relies on. A file that can't
// be opened reads as an empty string, not as an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Works in both directions: the loop proves that each file on disk is in the table with equal
// bytes, and the count after it proves that the table has no extra entries, such as one for a file
// since deleted from dist. A missing dist directory makes the iterator throw, which fails the
// test.
TEST(EmbeddedAssets, EveryFileOfDistDecompressesToItsBytes) {
    std::filesystem::path dist = source_dir() / "dist";
    AssetTable table = embedded_assets();
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // Builds the key in the form the table uses, with a leading slash and forward slashes on
        // every platform: dist/assets/x.js becomes /assets/x.js.
        std::string path = "/" + std::filesystem::relative(entry.path(), dist).generic_string();
        const AssetEntry* asset = table.find(path);
        ASSERT_NE(asset, nullptr) << path;
        auto bytes = decompress_asset(*asset);
        ASSERT_TRUE(bytes.has_value()) << path;
        EXPECT_EQ(*bytes, read_file(entry.path())) << path;
        // Compression may enlarge a file that doesn't shrink, but by no more than 16 bytes.
        EXPECT_LE(asset->compressed.size(), asset->size + 16) << path;
    }
    EXPECT_EQ(table.entries().size(), files);
    ASSERT_NE(table.find("/index.html"), nullptr);
    EXPECT_EQ(table.find("/index.html")->mime_type, "text/html");
}

// The lookup does no normalising: a missing leading slash, different letter case or a trailing
// slash each gives nullptr. The empty path isn't mapped to the entry page here; that happens when
// a request is served.
TEST(AssetTable, LooksUpExactPathsOnly) {
    AssetTable table = embedded_assets();
    EXPECT_EQ(table.find("index.html"), nullptr);
    EXPECT_EQ(table.find("/INDEX.HTML"), nullptr);
    EXPECT_EQ(table.find("/index.html/"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
}

TEST(AssetTable, DamagedEntryIsRefused) {
    const AssetEntry* index = embedded_assets().find("/index.html");
    ASSERT_NE(index, nullptr);
    AssetEntry truncated = *index;
    // Halves the data in the copied entry but leaves its recorded size alone, so the stream ends
    // early.
    truncated.compressed = truncated.compressed.first(truncated.compressed.size() / 2);
    EXPECT_FALSE(decompress_asset(truncated).has_value());
    AssetEntry wrong_size = *index;
    // Here the compressed data is whole and only the recorded size is one too small. Decompression
    // must therefore check its output against that size and return nothing on a mismatch.
    wrong_size.size -= 1;
    EXPECT_FALSE(decompress_asset(wrong_size).has_value());
}

// The extension is matched without regard to case, as /icon.PNG shows, and is taken from the last
// path segment only, so /dir.js/file has none. Unknown or absent extensions fall back to
// application/octet-stream.
TEST(AssetTable, MimeTypesByExtension) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-AbC.js", "text/javascript"},
        {"/assets/x.mjs", "text/javascript"},
        {"/assets/index.css", "text/css"},
        {"/fonts/KaTeX_Main.woff2", "font/woff2"},
        {"/fonts/KaTeX_Main.woff", "font/woff"},
        {"/fonts/KaTeX_Main.ttf", "font/ttf"},
        {"/logo.svg", "image/svg+xml"},
        {"/icon.PNG", "image/png"},
        {"/data.json", "application/json"},
        {"/noext", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}

// An empty path and "/" both give the entry page, and the host is compared without regard to case.
// A foreign host gets 404 even for a path that exists, and an unsupported method gets 405 even
// when host and path match.
TEST(LocalOrigin, ServesEntryPageForRootWithThePolicyOnEveryAnswer) {
    AssetTable table = embedded_assets();
    ServePolicy policy{"default-src 'none'", "/index.html"};
    LocalOrigin origin{"orvek", "app"};
    std::string index = *decompress_asset(*table.find("/index.html"));

    struct Case {
        const char* method;
        const char* host;
        const char* path;
        int status;
        bool body_is_index;
    } cases[] = {
        {"GET", "app", "/", 200, true},
        {"GET", "app", "", 200, true},
        {"GET", "APP", "/index.html", 200, true},
        {"HEAD", "app", "/", 200, false},
        {"GET", "app", "/missing.js", 404, false},
        {"GET", "other", "/", 404, false},
        {"POST", "app", "/", 405, false},
    };
    for (const auto& c : cases) {
        AssetResponse response =
            serve_local_request(table, policy, c.method, c.host, origin, c.path);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.host << c.path;
        if (c.body_is_index) {
            EXPECT_EQ(response.body, index);
            EXPECT_EQ(response.mime_type, "text/html");
        }
        // Only the HEAD row gets here: it has the status of the matching GET but must carry no
        // body.
        if (c.status == 200 && !c.body_is_index) {
            EXPECT_TRUE(response.body.empty());
        }
        // Checked for the 404 and 405 answers as well, so error paths must also set the header,
        // with exactly the value from the policy.
        bool has_policy = false;
        for (const auto& [name, value] : response.headers) {
            if (name == "Content-Security-Policy") has_policy = value == "default-src 'none'";
        }
        EXPECT_TRUE(has_policy) << c.path;
    }
}

// Scheme and host must both match, in any letter case, while path, query and fragment don't
// matter. User info or a port makes the URL foreign even with the right host, and "orvek:app"
// fails because it has no "//" and so no host.
TEST(LocalOrigin, ContainsOnlyItsOwnSchemeAndHost) {
    LocalOrigin origin{"orvek", "app"};
    for (const char* url :
         {"orvek://app/", "orvek://app/index.html?orvek_document=3#x", "ORVEK://APP/"}) {
        EXPECT_TRUE(origin.contains(url)) << url;
    }
    for (const char* url : {"orvek://other/", "orvek://user@app/", "orvek://app:1/", "https://app/",
                            "http://127.0.0.1/", "about:blank", "", "orvek:app"}) {
        EXPECT_FALSE(origin.contains(url)) << url;
    }
}

}  // namespace
}  // namespace orvek::webview
