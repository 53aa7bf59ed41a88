#pragma once

// The person's own agents and model in the living demo: each agent's
// settings (saved only against the settings the edit started from), hidden
// and removed agents, working-directory access with its revision, and the
// local model with its check and catalogue. Starts from the scenario's
// scripted agent list, settings overview and model report.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake-runtime/living_support.hpp"

namespace orvek::fake::living {

class LivingAgents {
  public:
    explicit LivingAgents(std::shared_ptr<const Scenario> script);

    // The answer to a request on agents, their settings and access, or the
    // local model; none when the script answers it.
    std::optional<Answer> answer(const RecordedRequest& request);

    // The listed record of an agent connection that was not removed, or none.
    const json* connection(std::string_view id) const;

    // The name an agent answers under when something is addressed to it, in
    // a topic (`topic`) or in a direct conversation: an agent of the list
    // that is online, not revoked and set to reply automatically (in a
    // topic, only when it follows the topic's policy rather than answering
    // direct messages only). None when it stays silent.
    std::optional<std::string> automatic_reply_name(std::string_view id, bool topic) const;

  private:
    json& settings_map();
    json& hidden_list();
    bool knows(std::string_view id);

    std::optional<Answer> devices(const RecordedRequest& request) const;
    Answer save_settings(const std::string& id, const RecordedRequest& request);
    Answer hide(const std::string& id);
    Answer remove(const std::string& id);
    Answer change_access(const RecordedRequest& request);
    std::optional<Answer> model(const RecordedRequest& request);

    std::shared_ptr<const Scenario> script_;
    std::vector<json> connections_;
    std::set<std::string, std::less<>> removed_;
    std::optional<json> overview_;  // the settings overview, as the settings read answers it
    std::string overview_path_;
    std::string hidden_key_ = "hidden";
    std::optional<json> report_;  // the model report
    json automatic_provider_;     // what the runtime finds by itself
    json automatic_model_;
    json catalog_ = json{{"models", json::array()}};
};

}  // namespace orvek::fake::living
