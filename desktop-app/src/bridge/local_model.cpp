/*
 * Reads, changes and checks the model settings held by the runtime, and lists the models a
 * provider offers. Each operation makes one `guarded_request`; its answer is parsed into a record
 * and written out again, so the page gets JSON built here and not the runtime's own. Three
 * operations share `model_report_request`, while the catalog has its own path because the
 * provider's key travels with it and must not come back in a failure code or a model entry.
 */
#include "bridge/local_model.hpp"

#include <string>
#include <unordered_set>
#include <utility>

#include "bridge/error_replies.hpp"
#include "bridge/field_checks.hpp"
#include "client/daemon_request.hpp"
#include "model/answer_records.hpp"
#include "model/writers.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

using nlohmann::json;

constexpr std::string_view kModelPath = "/local/v1/model";
constexpr std::string_view kModelCheckPath = "/local/v1/model/check";
constexpr std::string_view kModelCatalogPath = "/local/v1/model/catalog";

// Plain ASCII ranges, independent of the locale; bytes of multi-byte characters fail whether
// `char` is signed or not.
bool is_ascii_alphanumeric(char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9');
}

// The first byte must be a letter or digit, the rest may add punctuation: "a/b:1" passes, "-a" and
// "" do not.
bool is_model_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxModelIdBytes) return false;
    if (!is_ascii_alphanumeric(id.front())) return false;
    for (const char byte : id.substr(1)) {
        const bool kept = is_ascii_alphanumeric(byte) || byte == '-' || byte == '.' ||
                          byte == '/' || byte == ':' || byte == '_';
        if (!kept) return false;
    }
    return true;
}

bool holds_key(std::string_view text, std::string_view key) {
    return text.find(key) != std::string_view::npos;
}

// A failure whose code would carry the provider's key (a runtime that echoes
// what it was given) keeps its status and loses its code, so the key never
// reaches the page.
ErrorReply without_key(ErrorReply failure, std::optional<std::string_view> key) {
    // An empty key has to be skipped: `find` reports an empty text in every string, so each
    // failure would lose its code.
    if (key && !key->empty() && holds_key(failure.code, *key)) failure.code = "request_failed";
    return failure;
}

// Method and path stay views until the body runs, so callers pass literals or the constants above.
asio::awaitable<OpResult> model_report_request(SignedInCall call, std::string_view method,
                                               std::string_view path, std::optional<json> body) {
    auto answer = co_await guarded_request(std::move(call.context), std::string(method),
                                           std::string(path), std::move(body), false, std::nullopt);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return normalize_model_report(std::move(*answer));
}

}  // namespace

std::expected<json, ErrorReply> normalize_model_report(json answer) {
    auto report = read_model_report(std::move(answer));
    if (!report) return std::unexpected(invalid_response_reply());
    return write_model_report(*report);
}

std::expected<json, ErrorReply> normalize_model_catalog(json answer,
                                                        std::optional<std::string_view> key) {
    auto catalog = read_model_catalog(std::move(answer));
    // The limit is tested before the set below reserves room, which bounds that allocation.
    if (!catalog || catalog->models.size() > kMaxCatalogModels) {
        return std::unexpected(invalid_response_reply());
    }
    const bool check_key = key && !key->empty();
    // The views point into `catalog->models`, which must not change while the set is in use.
    std::unordered_set<std::string_view> seen;
    seen.reserve(catalog->models.size());
    // One bad entry refuses the whole catalog; entries are never dropped singly.
    for (const ModelOption& model : catalog->models) {
        if (!is_model_id(model.id) || !is_plain_line(model.name, kMaxModelNameBytes)) {
            return std::unexpected(invalid_response_reply());
        }
        if (check_key && (holds_key(model.id, *key) || holds_key(model.name, *key))) {
            return std::unexpected(invalid_response_reply());
        }
        // For ids a, b, a the third insertion reports false and the answer is refused.
        if (!seen.insert(model.id).second) return std::unexpected(invalid_response_reply());
    }
    return write_model_catalog(*catalog);
}

asio::awaitable<OpResult> local_model(SignedInCall call) {
    co_return co_await model_report_request(std::move(call), "GET", kModelPath, std::nullopt);
}

asio::awaitable<OpResult> save_local_model(SignedInCall call, Operation::SaveLocalModel payload) {
    co_return co_await model_report_request(std::move(call), "PUT", kModelPath,
                                            write_model_update(payload.settings));
}

asio::awaitable<OpResult> check_local_model(SignedInCall call) {
    co_return co_await model_report_request(std::move(call), "POST", kModelCheckPath, std::nullopt);
}

asio::awaitable<OpResult> list_local_models(SignedInCall call, Operation::ListLocalModels payload) {
    // Kept in the frame across the request, since both outcomes are compared with the key.
    const std::optional<std::string> key = payload.connection.key;
    auto answer =
        co_await guarded_request(std::move(call.context), "POST", std::string(kModelCatalogPath),
                                 write_manual_provider(payload.connection), false, std::nullopt);
    if (!answer) co_return std::unexpected(without_key(std::move(answer.error()), key));
    co_return normalize_model_catalog(std::move(*answer), key);
}

}  // namespace orvek
