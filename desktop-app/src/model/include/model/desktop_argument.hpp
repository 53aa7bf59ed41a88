#pragma once

// The argument object of the `desktop` command, {"request": {...}}, read the
// way the command layer reads it before the command runs. The program and
// orvek-probe both read their input through this one step, so the probe
// refuses exactly what the window's command layer refuses.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "model/request.hpp"

namespace orvek {

// The `Request` under the member `request`, which must be a JSON object that
// `read_request` accepts. A failure is the plain-text refusal the caller
// receives (no `ErrorReply`: nothing ran).
std::expected<Request, std::string> read_desktop_argument(const nlohmann::json& args);

}  // namespace orvek
