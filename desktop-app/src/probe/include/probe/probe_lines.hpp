#pragma once

// One line of the probe: a `desktop` argument object in JSON text, read the
// way the desktop command reads its argument, and the line that answers it.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/operation_result.hpp"
#include "model/request.hpp"

namespace orvek::probe {

// The `Request` of one input line, or the refusal text of its reading (the
// JSON text, the argument object, or the request reader's own message).
std::expected<Request, std::string> read_probe_line(std::string_view line);

// {"ok": <answer>} or {"error": {"code": ..., "status": ...}}.
std::string answer_line(const OpResult& answer);

// {"refused": "<text>"}.
std::string refused_line(std::string_view text);

}  // namespace orvek::probe
