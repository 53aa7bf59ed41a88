#pragma once

// The records the program sends to the runtime or hands back to the page,
// written as JSON values. Objects keep their members sorted by name (the JSON
// object type is a sorted map), an absent optional value is written as null
// with its member kept, and the one member left out when absent is `key` of
// a manual provider, whose absence asks the runtime to reuse its saved key.
// No writer fails.

#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "model/answer_records.hpp"
#include "model/error_reply.hpp"
#include "model/request_records.hpp"

namespace orvek {

nlohmann::json write_model_update(const ModelUpdate& update);
nlohmann::json write_manual_provider(const ManualProvider& provider);
nlohmann::json write_provider_info(const ProviderInfo& provider);
nlohmann::json write_model_report(const ModelReport& report);
nlohmann::json write_model_catalog(const ModelCatalog& catalog);
nlohmann::json write_model_option(const ModelOption& option);
nlohmann::json write_agent_settings(const AgentSettings& settings);

// {"code": ..., "status": ...}: the error the page receives from `desktop`.
nlohmann::json write_error_reply(const ErrorReply& reply);

// One JSON array of the values in their order: copies of a borrowed list, or
// the elements themselves when the list is handed over.
nlohmann::json to_json_array(std::span<const nlohmann::json> values);
nlohmann::json to_json_array(std::vector<nlohmann::json>&& values);

}  // namespace orvek
