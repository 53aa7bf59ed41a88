/*
 * Turns a JSON object into a flat vector of key views and value pointers, so the readers can walk
 * it without copying values. A non-object gives an empty vector, the same result as an empty
 * object, so a caller that must tell them apart checks first.
 */
#include "model/record_reader.hpp"

namespace orvek {

std::vector<JsonMember> members_of(const nlohmann::json& object) {
    std::vector<JsonMember> members;
    if (!object.is_object()) {
        return members;
    }
    members.reserve(object.size());
    for (auto it = object.cbegin(); it != object.cend(); ++it) {
        members.push_back(JsonMember{it.key(), &*it});
    }
    return members;
}

std::vector<BasicJsonMember<nlohmann::json>> members_of(nlohmann::json& object) {
    std::vector<BasicJsonMember<nlohmann::json>> members;
    if (!object.is_object()) {
        return members;
    }
    members.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        members.push_back(BasicJsonMember<nlohmann::json>{it.key(), &*it});
    }
    return members;
}

}  // namespace orvek
