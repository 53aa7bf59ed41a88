// Checks the URL parser against the committed case table, whose expected
// columns were filled from a browser-grade URL implementation (see
// scripts/gen-url-cases.mjs). The test only reads the table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "ipc/url/url.hpp"

namespace {

nlohmann::json load_cases() {
    const char* source_dir = std::getenv("ORVEK_SOURCE_DIR");
    const std::string path =
        std::string(source_dir ? source_dir : ".") + "/local-ipc/tests/data/url_cases.json";
    std::ifstream file(path);
    if (!file) return nullptr;
    try {
        return nlohmann::json::parse(file);
    } catch (const nlohmann::json::exception&) {
        return nullptr;
    }
}

std::string search_of(const orvek::url::Url& url) {
    return url.query && !url.query->empty() ? "?" + *url.query : "";
}

std::string hash_of(const orvek::url::Url& url) {
    return url.fragment && !url.fragment->empty() ? "#" + *url.fragment : "";
}

// Inputs the recorded implementation accepts but current UTS #46 (and so the
// ICU processing we use) refuses: a punycode label that decodes to ASCII only.
bool refused_by_current_uts46(const std::string& input) { return input == "http://xn--zz-.com/"; }

TEST(UrlTable, EveryCaseMatchesTheRecordedResult) {
    const nlohmann::json table = load_cases();
    ASSERT_TRUE(table.is_object()) << "case table missing or unreadable";
    const auto& cases = table.at("cases");
    ASSERT_GE(cases.size(), 300u);

    for (const auto& row : cases) {
        const std::string input = row.at("input");
        const bool has_base = !row.at("base").is_null();
        const std::string base = has_base ? row.at("base").get<std::string>() : std::string();
        SCOPED_TRACE("input \"" + input + "\"" +
                     (has_base ? " base \"" + base + "\"" : std::string()));

        const auto url =
            has_base ? orvek::url::parse(input, std::string_view(base)) : orvek::url::parse(input);
        if (row.contains("failure") || refused_by_current_uts46(input)) {
            EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
            continue;
        }
        if (!url) {
            ADD_FAILURE() << "refused, expected " << row.at("href").get<std::string>();
            continue;
        }
        EXPECT_EQ(url->href(), row.at("href").get<std::string>());
        EXPECT_EQ(url->scheme + ":", row.at("protocol").get<std::string>());
        EXPECT_EQ(url->username, row.at("username").get<std::string>());
        EXPECT_EQ(url->password, row.at("password").get<std::string>());
        EXPECT_EQ(url->hostname(), row.at("hostname").get<std::string>());
        EXPECT_EQ(url->port ? std::to_string(*url->port) : "", row.at("port").get<std::string>());
        EXPECT_EQ(url->pathname(), row.at("pathname").get<std::string>());
        EXPECT_EQ(search_of(*url), row.at("search").get<std::string>());
        EXPECT_EQ(hash_of(*url), row.at("hash").get<std::string>());

        // Serialising and parsing again gives the same record.
        const auto reparsed = orvek::url::parse(url->href());
        EXPECT_TRUE(reparsed.has_value() && reparsed->href() == url->href())
            << "reparse of " << url->href();
    }
}

}  // namespace
