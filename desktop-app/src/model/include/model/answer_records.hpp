#pragma once

// The local runtime's answers that the program keeps as records of its own:
// the device sign-in's grant and session, one page of a paged list, and the
// local model report and catalogue. Each reader takes the parsed answer
// (consumed) and gives the whole record or one refusal text; a record may come
// as an object (unknown members skipped unexamined) or as an array with one
// element per field in declaration order.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/date_time.hpp"
#include "model/enums.hpp"

namespace orvek {

struct Session {
    std::string token;
    Instant expires_at;

    friend bool operator==(const Session&, const Session&) = default;
};

struct Page {
    // Held as they came, in their order.
    std::vector<nlohmann::json> items;
    bool has_more = false;
    std::optional<std::string> next_cursor;

    friend bool operator==(const Page&, const Page&) = default;
};

struct Grant {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::uint64_t expires_in = 0;  // seconds
    std::uint64_t interval = 0;    // seconds

    friend bool operator==(const Grant&, const Grant&) = default;
};

struct ProviderInfo {
    ProviderSource source = ProviderSource::Environment;
    ProviderFormat format = ProviderFormat::Openai;
    std::string base_url;
    std::optional<std::string> model;

    friend bool operator==(const ProviderInfo&, const ProviderInfo&) = default;
};

struct ModelReport {
    std::string env_file;
    std::optional<std::string> default_model;
    std::optional<ProviderInfo> manual;
    std::optional<ProviderInfo> provider;
    ModelStatus status = ModelStatus::Missing;

    friend bool operator==(const ModelReport&, const ModelReport&) = default;
};

struct ModelOption {
    std::string id;
    std::string name;

    friend bool operator==(const ModelOption&, const ModelOption&) = default;
};

struct ModelCatalog {
    std::vector<ModelOption> models;

    friend bool operator==(const ModelCatalog&, const ModelCatalog&) = default;
};

std::expected<Session, std::string> read_session(nlohmann::json value);
std::expected<Page, std::string> read_page(nlohmann::json value);
std::expected<Grant, std::string> read_grant(nlohmann::json value);
std::expected<ProviderInfo, std::string> read_provider_info(nlohmann::json value);
std::expected<ModelReport, std::string> read_model_report(nlohmann::json value);
std::expected<ModelCatalog, std::string> read_model_catalog(nlohmann::json value);
std::expected<ModelOption, std::string> read_model_option(nlohmann::json value);

}  // namespace orvek
