/*
 * Turns JSON answers into typed records such as a session, a page or a model report, or gives a
 * refusal text when a value does not fit. Each read function hands its value and a constant field
 * table to one shared template; the table pairs every member name with a presence rule and the
 * function that converts it. Records nest through the same read functions: a model report reads
 * its providers and a catalogue its options that way. The value is consumed on the way, so nothing
 * may rely on its content after a take function had it.
 */
#include "model/answer_records.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "model/json_read.hpp"
#include "model/record_reader.hpp"

namespace orvek {
namespace {

using json = nlohmann::json;

// Answers can be large (a page of items, a long catalogue): their records
// take each value over from the answer instead of copying it.

// Text values are moved out of the answer rather than copied.
std::expected<std::string, std::string> take_text(json&& value) {
    // The non-const reference lets the string's buffer be moved out; the value left behind is
    // still a string, but of unspecified content.
    if (value.is_string()) return std::move(value.get_ref<json::string_t&>());
    return read_text(value);  // gives the refusal
}

std::expected<std::optional<std::string>, std::string> take_optional_text(json&& value) {
    // Null becomes an empty optional, while an empty string stays a present value. Anything else
    // that is no string gets take_text's refusal.
    if (value.is_null()) return std::optional<std::string>();
    auto text = take_text(std::move(value));
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

std::expected<Instant, std::string> take_date_time(json&& value) {
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "an RFC 3339 formatted date and time string"));
    }
    // A string of the wrong form is refused with the parser's own text, such as "trailing input";
    // only a value that is no string gets the type message above.
    return parse_rfc3339(value.get_ref<const json::string_t&>());
}

std::expected<std::vector<json>, std::string> take_sequence(json&& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    // Only the outer array is checked. The items of a page stay raw JSON, so their shape is left
    // to whoever reads them.
    return std::move(value.get_ref<json::array_t&>());
}

std::expected<std::optional<ProviderInfo>, std::string> take_optional_provider(json&& value) {
    if (value.is_null()) return std::optional<ProviderInfo>();
    // A provider that is present must be complete: a refusal inside it refuses the whole field and
    // does not turn into an empty optional.
    auto provider = read_provider_info(std::move(value));
    if (!provider) return std::unexpected(std::move(provider.error()));
    return std::optional<ProviderInfo>(std::move(*provider));
}

// Succeeds or fails as a whole: the first element that is no valid option ends the loop with its
// refusal, and the options read before it are dropped. An empty array gives an empty list.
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

// Answer records pass over members they do not know and refuse an array
// longer than their fields.
template <class Record, std::size_t N>
std::expected<Record, std::string> read_answer_record(
    json&& value, std::string_view record_name,
    const std::array<FieldTakeRule<Record>, N>& fields) {
    // Record and N are deduced from the table, so the table passed in also picks the type that
    // comes back.
    return take_record_value<Record>(std::move(value), fields, record_name, UnknownKeys::PassOver,
                                     SurplusElements::FewerInArray);
}

constexpr auto required = Presence::Required;
constexpr auto optional = Presence::Optional;
constexpr auto null_allowed = Presence::RequiredNullAllowed;

constexpr std::array<FieldTakeRule<Session>, 2> kSessionFields{{
    {"token", required, &take_into<Session, &Session::token, &take_text>},
    {"expires_at", required, &take_into<Session, &Session::expires_at, &take_date_time>},
}};

// next_cursor is the one field in these tables marked optional; its converter maps an explicit
// null to an empty cursor.
constexpr std::array<FieldTakeRule<Page>, 3> kPageFields{{
    {"items", required, &take_into<Page, &Page::items, &take_sequence>},
    {"has_more", required, &take_into<Page, &Page::has_more, &read_bool>},
    {"next_cursor", optional, &take_into<Page, &Page::next_cursor, &take_optional_text>},
}};

constexpr std::array<FieldTakeRule<Grant>, 5> kGrantFields{{
    {"device_code", required, &take_into<Grant, &Grant::device_code, &take_text>},
    {"user_code", required, &take_into<Grant, &Grant::user_code, &take_text>},
    {"verification_uri", required, &take_into<Grant, &Grant::verification_uri, &take_text>},
    {"expires_in", required, &take_into<Grant, &Grant::expires_in, &read_u64>},
    {"interval", required, &take_into<Grant, &Grant::interval, &read_u64>},
}};

using Provider = ProviderInfo;
constexpr std::array<FieldTakeRule<Provider>, 4> kProviderInfoFields{{
    {"source", required,
     &take_into<Provider, &Provider::source, &read_answer_enum<ProviderSource>>},
    {"format", required,
     &take_into<Provider, &Provider::format, &read_answer_enum<ProviderFormat>>},
    {"base_url", required, &take_into<Provider, &Provider::base_url, &take_text>},
    {"model", null_allowed, &take_into<Provider, &Provider::model, &take_optional_text>},
}};

using Report = ModelReport;
// manual and provider each run the full ProviderInfo table on their own object, so a report can
// hold two independent providers, and either may be null.
constexpr std::array<FieldTakeRule<Report>, 5> kModelReportFields{{
    {"env_file", required, &take_into<Report, &Report::env_file, &take_text>},
    {"default_model", null_allowed,
     &take_into<Report, &Report::default_model, &take_optional_text>},
    {"manual", null_allowed, &take_into<Report, &Report::manual, &take_optional_provider>},
    {"provider", null_allowed, &take_into<Report, &Report::provider, &take_optional_provider>},
    {"status", required, &take_into<Report, &Report::status, &read_answer_enum<ModelStatus>>},
}};

constexpr std::array<FieldTakeRule<ModelCatalog>, 1> kModelCatalogFields{{
    {"models", required, &take_into<ModelCatalog, &ModelCatalog::models, &take_model_options>},
}};

constexpr std::array<FieldTakeRule<ModelOption>, 2> kModelOptionFields{{
    {"id", required, &take_into<ModelOption, &ModelOption::id, &take_text>},
    {"name", required, &take_into<ModelOption, &ModelOption::name, &take_text>},
}};

}  // namespace

// Taken by value: a caller that moves its answer in pays for no copy, and one that passes a named
// value keeps it intact. The other read functions work the same way.
std::expected<Session, std::string> read_session(json value) {
    return read_answer_record(std::move(value), "Session", kSessionFields);
}

std::expected<Page, std::string> read_page(json value) {
    return read_answer_record(std::move(value), "Page", kPageFields);
}

std::expected<Grant, std::string> read_grant(json value) {
    return read_answer_record(std::move(value), "Grant", kGrantFields);
}

// Also called by take_optional_provider, so a change to this table changes what a model report
// accepts.
std::expected<ProviderInfo, std::string> read_provider_info(json value) {
    return read_answer_record(std::move(value), "ProviderInfo", kProviderInfoFields);
}

std::expected<ModelReport, std::string> read_model_report(json value) {
    return read_answer_record(std::move(value), "ModelReport", kModelReportFields);
}

std::expected<ModelCatalog, std::string> read_model_catalog(json value) {
    return read_answer_record(std::move(value), "ModelCatalog", kModelCatalogFields);
}

// Runs once for each element in take_model_options, where a single refusal here refuses the whole
// catalogue.
std::expected<ModelOption, std::string> read_model_option(json value) {
    return read_answer_record(std::move(value), "ModelOption", kModelOptionFields);
}

}  // namespace orvek
