/*
 * Turns one line of probe input into a Request and an answer or refusal back into one line of
 * text. Parsing comes first, and its refusal text is returned before the argument reader runs.
 */
#include "probe/probe_lines.hpp"

#include "model/desktop_argument.hpp"
#include "model/json_text.hpp"
#include "model/writers.hpp"

namespace orvek::probe {

std::expected<Request, std::string> read_probe_line(std::string_view line) {
    auto value = parse_json_text(line);
    if (!value) return std::unexpected(std::move(value.error()));
    return read_desktop_argument(*value);
}

std::string answer_line(const OpResult& answer) {
    nlohmann::json line = nlohmann::json::object();
    if (answer) {
        line["ok"] = *answer;
    } else {
        line["error"] = write_error_reply(answer.error());
    }
    // Indent -1 keeps the output on a single line, and the replace handler substitutes invalid
    // UTF-8 where the default handler would throw.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string refused_line(std::string_view text) {
    nlohmann::json line = nlohmann::json::object();
    line["refused"] = std::string(text);
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvek::probe
