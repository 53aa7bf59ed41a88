/*
 * Builds the JSON form of the model's records, one function per record, with larger records
 * calling the writers of the parts they hold. Most empty optionals become explicit null members,
 * so the key stays in the output; the key of a manual provider is left out instead. Nothing here
 * reports failure through its return value.
 */
#include "model/writers.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvek {
namespace {

using json = nlohmann::json;

// A default-constructed json is null, so an empty optional gives a null member rather than an
// empty string.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

// Numbers are written as unsigned integers whatever their field's width.
json unsigned_number(std::uint64_t number) { return json(number); }

json optional_provider(const std::optional<ProviderInfo>& provider) {
    return provider ? write_provider_info(*provider) : json();
}

}  // namespace

// Both members are written even when empty, because the table that reads a ModelUpdate requires
// both keys and accepts null for each.
json write_model_update(const ModelUpdate& update) {
    json object = json::object();
    object["model"] = optional_text(update.model);
    object["manual"] = update.manual ? write_manual_provider(*update.manual) : json();
    return object;
}

json write_manual_provider(const ManualProvider& provider) {
    json object = json::object();
    object["format"] = write_enum(provider.format);
    object["base_url"] = provider.base_url;
    // Left out when empty, which the reading table allows since this field is optional there. An
    // empty string that is present is still written, because the test is on the optional and not
    // on the text.
    if (provider.key) object["key"] = *provider.key;
    return object;
}

json write_provider_info(const ProviderInfo& provider) {
    json object = json::object();
    object["source"] = write_enum(provider.source);
    object["format"] = write_enum(provider.format);
    object["base_url"] = provider.base_url;
    object["model"] = optional_text(provider.model);
    return object;
}

json write_model_report(const ModelReport& report) {
    json object = json::object();
    object["env_file"] = report.env_file;
    object["default_model"] = optional_text(report.default_model);
    object["manual"] = optional_provider(report.manual);
    object["provider"] = optional_provider(report.provider);
    object["status"] = write_enum(report.status);
    return object;
}

// Starting from json::array() makes an empty catalog come out as [] rather than null. The options
// keep their catalog order.
json write_model_catalog(const ModelCatalog& catalog) {
    json models = json::array();
    for (const ModelOption& option : catalog.models) models.push_back(write_model_option(option));
    json object = json::object();
    object["models"] = std::move(models);
    return object;
}

json write_model_option(const ModelOption& option) {
    json object = json::object();
    object["id"] = option.id;
    object["name"] = option.name;
    return object;
}

json write_agent_settings(const AgentSettings& settings) {
    json object = json::object();
    object["name"] = settings.name;
    object["introduction"] = settings.introduction;
    object["newMessages"] = write_enum(settings.newMessages);
    object["replyPolicy"] = write_enum(settings.replyPolicy);
    object["lazyLoading"] = settings.lazyLoading;
    object["contextMessages"] = unsigned_number(settings.contextMessages);
    return object;
}

json write_error_reply(const ErrorReply& reply) {
    json object = json::object();
    object["status"] = unsigned_number(reply.status);
    object["code"] = reply.code;
    return object;
}

// Copies each value, leaving the caller's span untouched; an empty span gives [].
json to_json_array(std::span<const json> values) {
    json array = json::array();
    for (const json& value : values) array.push_back(value);
    return array;
}

// Moves the whole vector into the array's own storage, so no element is copied. The json must
// already be an array at that point, since get_ref throws when the held type does not match.
json to_json_array(std::vector<json>&& values) {
    json array = json::array();
    array.get_ref<json::array_t&>() = std::move(values);
    return array;
}

}  // namespace orvek
