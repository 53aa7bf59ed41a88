#include "fake-runtime/living_demo.hpp"

#include <algorithm>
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
    rooms_.advance(now);
    if (request.method == "POST" && request.target == "/v1/auth/device") {
        // The script hands out the code; its polls start over.
        polls_ = 0;
        return std::nullopt;
    }
    if (request.method == "POST" && request.target == "/v1/auth/device/token") {
        return poll_sign_in();
    }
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
    // Not the service's: a test feeds an open room with messages of others.
    if (path.size() == 4 && path[0] == "fake" && path[1] == "rooms" && path[3] == "messages" &&
        request.method == "POST") {
        return rooms_.receive(path[2], request, now);
    }
    const living::AutomaticReplies replies = [this](std::string_view agent, bool topic) {
        return agents_.automatic_reply_name(agent, topic);
    };
    if (auto answer = rooms_.answer(request, now, replies)) return answer;
    return agents_.answer(request);
}

// Each code is polled through the script's answers from the first, and each
// session granted is a new one: a sign-in after a sign-out must not bring
// back the session that was ended.
std::optional<Answer> LivingDemo::poll_sign_in() {
    const Route* route = scripted_route(*script_, "POST", "/v1/auth/device/token");
    if (route == nullptr) return std::nullopt;
    Answer answer = route->answers[std::min(polls_++, route->answers.size() - 1)];
    const bool granted = answer.status >= 200 && answer.status <= 299 && answer.json &&
                         living::member(*answer.json, "token").is_string();
    if (granted && ++sessions_ > 1) {
        json& token = (*answer.json)["token"];
        token = token.get<std::string>() + "-" + std::to_string(sessions_);
    }
    return answer;
}

}  // namespace orvek::fake
