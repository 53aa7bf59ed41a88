#pragma once

// The argument of the `desktop` command: the operation to perform, the
// session revision the page believes in, and whether a snapshot answer from
// the runtime's own state is wanted.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/operation.hpp"

namespace orvek {

struct Request {
    std::optional<std::string> revision;  // null and absent both give none
    bool snapshot = false;                // absent gives false
    Operation operation;

    friend bool operator==(const Request&, const Request&) = default;
};

// Reads the JSON value of the command's `request` argument. `revision` and
// `snapshot` are checked (in that key order) before anything of the
// operation; every other member is the operation's.
std::expected<Request, std::string> read_request(const nlohmann::json& value);

}  // namespace orvek
