#pragma once

// The language-model connection of the person's local agents: reading,
// saving and checking it, and listing the models a provider offers. The page
// shows these answers as facts about the person's machine, so each one is
// read as a complete record and written afresh before it reaches the page.
// Conventions: see bridge/dispatcher.hpp.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "bridge/operation_result.hpp"
#include "model/error_reply.hpp"
#include "model/operation.hpp"

namespace orvek {

// The answer as a complete model report, written again (unknown members
// dropped, members sorted), or 502 "invalid_response".
std::expected<nlohmann::json, ErrorReply> normalize_model_report(nlohmann::json answer);

// The answer as a catalogue of at most 5,000 models, each with an id of 1 to
// 192 bytes (first of A-Z, a-z, 0-9; then also "-", ".", "/", ":", "_") not
// seen before in the list, and a name that is not blank, has at most 256
// bytes and no control character; neither of them may hold `key` when a
// non-empty key is given. Written again as {"models": [{"id", "name"}...]} in
// the received order; any failure is 502 "invalid_response".
std::expected<nlohmann::json, ErrorReply> normalize_model_catalog(
    nlohmann::json answer, std::optional<std::string_view> key);
inline constexpr std::size_t kMaxCatalogModels = 5000;
inline constexpr std::size_t kMaxModelIdBytes = 192;
inline constexpr std::size_t kMaxModelNameBytes = 256;

// GET "/local/v1/model".
boost::asio::awaitable<OpResult> local_model(SignedInCall call);
// PUT "/local/v1/model" with the model update.
boost::asio::awaitable<OpResult> save_local_model(SignedInCall call,
                                                  Operation::SaveLocalModel payload);
// POST "/local/v1/model/check" (the longer limit of the model check).
boost::asio::awaitable<OpResult> check_local_model(SignedInCall call);
// POST "/local/v1/model/catalog" with the connection (the longer limit of the
// catalogue). The connection's key reaches only the runtime: never an answer
// or a failure of the page.
boost::asio::awaitable<OpResult> list_local_models(SignedInCall call,
                                                   Operation::ListLocalModels payload);

}  // namespace orvek
