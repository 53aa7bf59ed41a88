#include "model/answer_records.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "model/json_read.hpp"
#include "model/record_reader.hpp"

namespace orvek {
namespace {

using json = nlohmann::json;

// A refusal text, or none when the value was read.
using Refusal = std::optional<std::string>;

// The shared record walk reads from a const view and so copies every value;
// answers can be large (a page of items, a long catalogue), so this walk takes
// the answer by value and moves each member into its field instead. The
// refusal order is the same: members in key order, then the first missing
// field in declared order.
template <class Record>
struct FieldReader {
    std::string_view name;
    Presence presence;
    Refusal (*read)(Record& record, json&& value);
};

template <class T>
Refusal store(T& target, std::expected<T, std::string>&& result) {
    if (!result) return std::move(result.error());
    target = std::move(*result);
    return std::nullopt;
}

// Text values are moved out of the answer rather than copied.
std::expected<std::string, std::string> take_text(json&& value) {
    if (value.is_string()) return std::move(value.get_ref<json::string_t&>());
    return read_text(value);  // gives the refusal
}

std::expected<std::optional<std::string>, std::string> take_optional_text(json&& value) {
    if (value.is_null()) return std::optional<std::string>();
    auto text = take_text(std::move(value));
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

std::expected<Instant, std::string> take_date_time(json&& value) {
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "an RFC 3339 formatted date and time string"));
    }
    return parse_rfc3339(value.get_ref<const json::string_t&>());
}

std::expected<std::vector<json>, std::string> take_sequence(json&& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    return std::move(value.get_ref<json::array_t&>());
}

std::expected<std::optional<ProviderInfo>, std::string> take_optional_provider(json&& value) {
    if (value.is_null()) return std::optional<ProviderInfo>();
    auto provider = read_provider_info(std::move(value));
    if (!provider) return std::unexpected(std::move(provider.error()));
    return std::optional<ProviderInfo>(std::move(*provider));
}

std::expected<std::vector<ModelOption>, std::string> take_model_options(json&& value) {
    auto elements = take_sequence(std::move(value));
    if (!elements) return std::unexpected(std::move(elements.error()));
    std::vector<ModelOption> options;
    options.reserve(elements->size());
    for (json& element : *elements) {
        auto option = read_model_option(std::move(element));
        if (!option) return std::unexpected(std::move(option.error()));
        options.push_back(std::move(*option));
    }
    return options;
}

template <class Record, std::size_t N>
std::expected<Record, std::string> read_object_form(
    json::object_t&& members, const std::array<FieldReader<Record>, N>& fields) {
    Record record{};
    std::array<bool, N> seen{};
    // The object keeps its keys in ascending byte order, which is the order in
    // which members are read and the first refusal is reported.
    for (auto& [key, member] : members) {
        for (std::size_t i = 0; i < N; ++i) {
            if (fields[i].name != key) continue;
            if (seen[i]) return std::unexpected(duplicate_field(key));
            seen[i] = true;
            if (auto refusal = fields[i].read(record, std::move(member))) {
                return std::unexpected(std::move(*refusal));
            }
            break;
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!seen[i] && fields[i].presence != Presence::Optional) {
            return std::unexpected(missing_field(fields[i].name));
        }
    }
    return record;
}

template <class Record, std::size_t N>
std::expected<Record, std::string> read_positional_form(
    json::array_t&& elements, std::string_view struct_name,
    const std::array<FieldReader<Record>, N>& fields) {
    Record record{};
    for (std::size_t i = 0; i < N; ++i) {
        if (i >= elements.size()) {
            const std::string expected = std::string(struct_name) + " with " + std::to_string(N) +
                                         (N == 1 ? " element" : " elements");
            return std::unexpected(invalid_length(elements.size(), expected));
        }
        if (auto refusal = fields[i].read(record, std::move(elements[i]))) {
            return std::unexpected(std::move(*refusal));
        }
    }
    if (elements.size() > N) {
        return std::unexpected(invalid_length(elements.size(), "fewer elements in array"));
    }
    return record;
}

template <class Record, std::size_t N>
std::expected<Record, std::string> read_record(json&& value, std::string_view struct_name,
                                               const std::array<FieldReader<Record>, N>& fields) {
    if (value.is_object()) {
        return read_object_form(std::move(value.get_ref<json::object_t&>()), fields);
    }
    if (value.is_array()) {
        return read_positional_form(std::move(value.get_ref<json::array_t&>()), struct_name,
                                    fields);
    }
    return std::unexpected(invalid_type(value, struct_name));
}

constexpr std::array<FieldReader<Session>, 2> kSessionFields{{
    {"token", Presence::Required,
     [](Session& r, json&& v) { return store(r.token, take_text(std::move(v))); }},
    {"expires_at", Presence::Required,
     [](Session& r, json&& v) { return store(r.expires_at, take_date_time(std::move(v))); }},
}};

constexpr std::array<FieldReader<Page>, 3> kPageFields{{
    {"items", Presence::Required,
     [](Page& r, json&& v) { return store(r.items, take_sequence(std::move(v))); }},
    {"has_more", Presence::Required,
     [](Page& r, json&& v) { return store(r.has_more, read_bool(v)); }},
    {"next_cursor", Presence::Optional,
     [](Page& r, json&& v) { return store(r.next_cursor, take_optional_text(std::move(v))); }},
}};

constexpr std::array<FieldReader<Grant>, 5> kGrantFields{{
    {"device_code", Presence::Required,
     [](Grant& r, json&& v) { return store(r.device_code, take_text(std::move(v))); }},
    {"user_code", Presence::Required,
     [](Grant& r, json&& v) { return store(r.user_code, take_text(std::move(v))); }},
    {"verification_uri", Presence::Required,
     [](Grant& r, json&& v) { return store(r.verification_uri, take_text(std::move(v))); }},
    {"expires_in", Presence::Required,
     [](Grant& r, json&& v) { return store(r.expires_in, read_u64(v)); }},
    {"interval", Presence::Required,
     [](Grant& r, json&& v) { return store(r.interval, read_u64(v)); }},
}};

constexpr std::array<FieldReader<ProviderInfo>, 4> kProviderInfoFields{{
    {"source", Presence::Required,
     [](ProviderInfo& r, json&& v) {
         return store(r.source, read_answer_enum<ProviderSource>(v));
     }},
    {"format", Presence::Required,
     [](ProviderInfo& r, json&& v) {
         return store(r.format, read_answer_enum<ProviderFormat>(v));
     }},
    {"base_url", Presence::Required,
     [](ProviderInfo& r, json&& v) { return store(r.base_url, take_text(std::move(v))); }},
    {"model", Presence::RequiredNullAllowed,
     [](ProviderInfo& r, json&& v) { return store(r.model, take_optional_text(std::move(v))); }},
}};

constexpr std::array<FieldReader<ModelReport>, 5> kModelReportFields{{
    {"env_file", Presence::Required,
     [](ModelReport& r, json&& v) { return store(r.env_file, take_text(std::move(v))); }},
    {"default_model", Presence::RequiredNullAllowed,
     [](ModelReport& r, json&& v) {
         return store(r.default_model, take_optional_text(std::move(v)));
     }},
    {"manual", Presence::RequiredNullAllowed,
     [](ModelReport& r, json&& v) {
         return store(r.manual, take_optional_provider(std::move(v)));
     }},
    {"provider", Presence::RequiredNullAllowed,
     [](ModelReport& r, json&& v) {
         return store(r.provider, take_optional_provider(std::move(v)));
     }},
    {"status", Presence::Required,
     [](ModelReport& r, json&& v) { return store(r.status, read_answer_enum<ModelStatus>(v)); }},
}};

constexpr std::array<FieldReader<ModelCatalog>, 1> kModelCatalogFields{{
    {"models", Presence::Required,
     [](ModelCatalog& r, json&& v) { return store(r.models, take_model_options(std::move(v))); }},
}};

constexpr std::array<FieldReader<ModelOption>, 2> kModelOptionFields{{
    {"id", Presence::Required,
     [](ModelOption& r, json&& v) { return store(r.id, take_text(std::move(v))); }},
    {"name", Presence::Required,
     [](ModelOption& r, json&& v) { return store(r.name, take_text(std::move(v))); }},
}};

}  // namespace

std::expected<Session, std::string> read_session(json value) {
    return read_record(std::move(value), "struct Session", kSessionFields);
}

std::expected<Page, std::string> read_page(json value) {
    return read_record(std::move(value), "struct Page", kPageFields);
}

std::expected<Grant, std::string> read_grant(json value) {
    return read_record(std::move(value), "struct Grant", kGrantFields);
}

std::expected<ProviderInfo, std::string> read_provider_info(json value) {
    return read_record(std::move(value), "struct ProviderInfo", kProviderInfoFields);
}

std::expected<ModelReport, std::string> read_model_report(json value) {
    return read_record(std::move(value), "struct ModelReport", kModelReportFields);
}

std::expected<ModelCatalog, std::string> read_model_catalog(json value) {
    return read_record(std::move(value), "struct ModelCatalog", kModelCatalogFields);
}

std::expected<ModelOption, std::string> read_model_option(json value) {
    return read_record(std::move(value), "struct ModelOption", kModelOptionFields);
}

}  // namespace orvek
