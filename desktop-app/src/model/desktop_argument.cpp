/*
 * Narrows the `desktop` argument from outer object to `request` member to `read_request`, stopping
 * at the first refusal; other members of the outer object are ignored.
 */
#include "model/desktop_argument.hpp"

#include <utility>

namespace orvek {

std::expected<Request, std::string> read_desktop_argument(const nlohmann::json& args) {
    if (!args.is_object()) {
        return std::unexpected("invalid args for command desktop: not an object");
    }
    const auto request = args.find("request");
    if (request == args.end()) {
        return std::unexpected("invalid args `request` for command `desktop`: missing");
    }
    // A `request` of null counts as present, so it is refused here and not as missing.
    if (!request->is_object()) {
        return std::unexpected("invalid args `request` for command `desktop`: not an object");
    }
    auto read = read_request(*request);
    if (!read) {
        return std::unexpected("invalid args `request` for command `desktop`: " + read.error());
    }
    return std::move(*read);
}

}  // namespace orvek
