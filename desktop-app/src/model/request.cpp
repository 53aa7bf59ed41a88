/*
 * Splits one request object into its envelope and its operation. A single walk takes out
 * "revision" and "snapshot", and what remains goes to read_operation, so a bad envelope value is
 * refused before the operation is looked at.
 */
#include "model/request.hpp"

#include <vector>

#include "model/json_read.hpp"

namespace orvek {

std::expected<Request, std::string> read_request(const nlohmann::json& value) {
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, "struct Request"));
    }
    Request request;
    std::vector<JsonMember> leftover;
    for (const auto& member : members_of(value)) {
        if (member.key == "revision") {
            auto revision = read_optional_text(*member.value);
            if (!revision) {
                return std::unexpected(std::move(revision.error()));
            }
            request.revision = std::move(*revision);
        } else if (member.key == "snapshot") {
            auto snapshot = read_bool(*member.value);
            if (!snapshot) {
                return std::unexpected(std::move(snapshot.error()));
            }
            request.snapshot = *snapshot;
        } else {
            // Copies just the key view and value pointer, which stay valid because `value`
            // outlives this call. Pushing in walk order keeps the ascending key order that
            // read_members expects.
            leftover.push_back(member);
        }
    }
    auto operation = read_operation(leftover);
    if (!operation) {
        return std::unexpected(std::move(operation.error()));
    }
    request.operation = std::move(*operation);
    return request;
}

}  // namespace orvek
