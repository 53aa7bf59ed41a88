#pragma once

// What the model tests share.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string_view>

#include "model/json_text.hpp"

namespace orvek::test {

// The JSON value of `text`; a text that does not parse fails the test.
inline nlohmann::json parse(std::string_view text) {
    auto parsed = parse_json_text(text);
    EXPECT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    return parsed.value_or(nlohmann::json());
}

}  // namespace orvek::test
