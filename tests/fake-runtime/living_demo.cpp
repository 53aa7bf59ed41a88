#include "fake-runtime/living_demo.hpp"

#include <exception>

namespace orvek::fake {

using living::json;

LivingDemo::LivingDemo(const Scenario& scenario)
    : script_(std::make_shared<const Scenario>(scenario)), rooms_(script_), agents_(script_) {}

std::optional<Answer> LivingDemo::answer(const RecordedRequest& request,
                                         living::Clock::time_point now) {
    try {
        return route(request, now);
    } catch (const std::exception&) {
        // Whatever a request holds, the runtime answers it.
        return living::error_answer(500, "internal_error");
    }
}

std::optional<Answer> LivingDemo::route(const RecordedRequest& request,
                                        living::Clock::time_point now) {
    const auto path = living::path_segments(request.target);
    if (request.target == "/local/v1/unread" || request.target.starts_with("/local/v1/unread?")) {
        if (request.method != "GET") return std::nullopt;
        return living::json_answer({{"unread_count", rooms_.unread_total()}});
    }
    // The conversation with one of the person's own agents.
    if (path.size() == 4 && path[0] == "v1" && path[1] == "dm" && path[2] == "agents" &&
        request.method == "PUT") {
        const std::string agent(path[3]);
        if (!living::is_id(agent, "agtc_")) return living::not_found();
        return rooms_.start_conversation(agent, agents_.connection(agent), now);
    }
    if (auto answer = rooms_.answer(request, now)) return answer;
    return agents_.answer(request);
}

}  // namespace orvek::fake
