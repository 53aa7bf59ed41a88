/*
 * Keeps a changeable copy of the scripted agents overview, model report and catalogue, so that a
 * write shows up in later reads. The constructor seeds the copy once, and answer() then picks a
 * handler by path and method; an empty result hands the request back to the caller. The agent
 * handlers share one JSON overview and change it in place, while the model handlers work on the
 * report and need no overview. Removal is kept as a set of ids that lookups and listings consult,
 * because the list read from the script is not edited.
 */
#include "fake-runtime/living_agents.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

namespace orvek::fake::living {
namespace {

// The length of this list is the member count valid_settings() demands, and same_settings()
// compares these names alone. A new setting needs an entry here and a check of its own in
// valid_settings().
constexpr std::array<std::string_view, 6> kSettingNames = {
    "contextMessages", "introduction", "lazyLoading", "name", "newMessages", "replyPolicy"};
// change_access() treats each mode but "read-only" as raised access, so a mode added here falls
// under those stricter checks.
constexpr std::array<std::string_view, 3> kAccessModes = {"read-only", "workspace-read",
                                                          "workspace-full"};

// The string test has to come first: get_ref throws on a value of another kind, and such a value
// is simply not allowed.
bool one_of(const json& value, std::initializer_list<std::string_view> allowed) {
    return value.is_string() && std::find(allowed.begin(), allowed.end(),
                                          value.get_ref<const std::string&>()) != allowed.end();
}

// What the runtime keeps as an agent's settings: the six members and no
// other, each of its kind.
bool valid_settings(const json& settings) {
    // Each of the six names is checked below, so the exact count shuts out extra members: one more
    // would make seven, and one in place of another leaves a required member missing.
    if (!settings.is_object() || settings.size() != kSettingNames.size()) return false;
    const std::string name = text_of(member(settings, "name"));
    const auto context = integer_of(member(settings, "contextMessages"));
    // A name of blanks alone has no character outside this set, so the search gives npos and the
    // settings are refused.
    return name.find_first_not_of(" \t\n\r\v\f") != std::string::npos &&
           member(settings, "introduction").is_string() &&
           one_of(member(settings, "newMessages"), {"topic-policy", "direct-only"}) &&
           one_of(member(settings, "replyPolicy"), {"automatic", "disabled"}) &&
           member(settings, "lazyLoading").is_boolean() && context && *context <= 50;
}

// Members outside the six names are ignored, so an `expected` object that carries something more
// can still match.
bool same_settings(const json& a, const json& b) {
    return std::all_of(kSettingNames.begin(), kSettingNames.end(),
                       [&](std::string_view name) { return member(a, name) == member(b, name); });
}

// A model service typed in by the person: its wire format, an http(s)
// address and, when given, a key.
bool valid_provider(const json& provider) {
    if (!provider.is_object()) return false;
    // An unknown member is refused rather than dropped. A missing key passes, since it is tested
    // for null below.
    for (const auto& [name, value] : provider.items()) {
        if (name != "format" && name != "base_url" && name != "key") return false;
    }
    const std::string base = text_of(member(provider, "base_url"));
    const json& key = member(provider, "key");
    return one_of(member(provider, "format"), {"openai", "anthropic"}) &&
           ((base.starts_with("https://") && base.size() > 8) ||
            (base.starts_with("http://") && base.size() > 7)) &&
           (key.is_null() || key.is_string());
}

// The JSON library holds a number as signed or unsigned depending on how it was made, so both
// forms are accepted. Negative numbers, fractions and other kinds give none.
std::optional<std::uint64_t> unsigned_of(const json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<long long>() >= 0) {
        return static_cast<std::uint64_t>(value.get<long long>());
    }
    return std::nullopt;
}

// The whole text must be digits: "12" gives 12, while "", "12a", "-1" and a number too large for
// 64 bits give none.
std::optional<std::uint64_t> decimal_of(const std::string& text) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

}  // namespace

LivingAgents::LivingAgents(std::shared_ptr<const Scenario> script) : script_(std::move(script)) {
    const Scenario& scenario = *script_;
    connections_ = scripted_items(scenario, "/v1/agent/connections?limit=100");
    // The first path with a usable overview wins, and its path is remembered because answer()
    // serves the overview under that path alone.
    for (const std::string path : {"/local/v1/agents/inspector", "/local/v1/agents"}) {
        const json* overview = scripted_json(scenario, path);
        if (overview == nullptr || !overview->is_object()) continue;
        // An overview without "settings" is accepted too: settings_map() then takes the object
        // itself as the map from agent id to settings.
        if (overview->contains("settings") && !member(*overview, "settings").is_object()) continue;
        overview_ = *overview;
        overview_path_ = path;
        break;
    }
    if (overview_) {
        // The first of these names that holds a value is used for reading and writing the hidden
        // list from then on. When none does, the member's default name stays.
        for (const char* name : {"hidden", "hidden_ids", "hiddenIds"}) {
            if (!member(*overview_, name).is_null()) {
                hidden_key_ = name;
                break;
            }
        }
    }
    if (const json* report = scripted_json(scenario, "/local/v1/model");
        report != nullptr && report->is_object()) {
        report_ = *report;
        // Kept apart from the report because model() overwrites both members there, and a later
        // choice without a typed-in service has to get back to these.
        automatic_provider_ = member(*report, "provider");
        automatic_model_ = member(*report, "default_model");
    }
    if (const Answer* catalog = scripted_answer(scenario, "POST", "/local/v1/model/catalog");
        catalog != nullptr && catalog->json && catalog->json->is_object()) {
        catalog_ = *catalog->json;
    }
}

// The pointer leads into a list filled only by the constructor, so later requests do not
// invalidate it. A removed agent is still in that list, hence the check of the removed ids first.
const json* LivingAgents::connection(std::string_view id) const {
    if (removed_.contains(id)) return nullptr;
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [&](const json& item) { return member(item, "id") == id; });
    return found == connections_.end() ? nullptr : &*found;
}

std::optional<std::string> LivingAgents::automatic_reply_name(std::string_view id,
                                                              bool topic) const {
    const json* listed = connection(id);
    if (listed == nullptr || !overview_) return std::nullopt;
    // The same choice as in settings_map(), repeated here because this method is const and must
    // not insert anything.
    const json& kept =
        member(*overview_, "settings").is_object() ? member(*overview_, "settings") : *overview_;
    const json& settings = member(kept, id);
    const bool answers = member(member(*listed, "runtime"), "status") == "online" &&
                         member(*listed, "revoked_at").is_null() &&
                         member(settings, "replyPolicy") == "automatic" &&
                         (!topic || member(settings, "newMessages") == "topic-policy");
    if (!answers) return std::nullopt;
    const std::string name = text_of(member(settings, "name"));
    // An empty or missing name in the settings falls back to the name in the agent list.
    return name.empty() ? text_of(member(*listed, "name")) : name;
}

// Needs an overview: answer() returns before it reaches the handlers that call this when there is
// none.
json& LivingAgents::settings_map() {
    return overview_->contains("settings") ? (*overview_)["settings"] : *overview_;
}

// Creates the list on first use and replaces a value that is not an array, so callers can append
// and erase without checking.
json& LivingAgents::hidden_list() {
    json& list = (*overview_)[hidden_key_];
    if (!list.is_array()) list = json::array();
    return list;
}

// Broader than connection(): an agent that has settings but is not in the list counts as well.
// Removal overrides both.
bool LivingAgents::knows(std::string_view id) {
    return !removed_.contains(id) && (connection(id) != nullptr || settings_map().contains(id));
}

std::optional<Answer> LivingAgents::answer(const RecordedRequest& request) {
    const auto path = path_segments(request.target);
    const std::string& method = request.method;
    if (path.size() == 3 && path[0] == "v1" && path[1] == "agent" && path[2] == "connections" &&
        method == "GET") {
        return devices(request);
    }
    if (path.size() < 3 || path[0] != "local" || path[1] != "v1") return std::nullopt;
    // Comes before the overview check so that the model routes work in a script that has no agents
    // overview.
    if (path[2] == "model") return model(request);
    // The handlers below dereference the overview without a check of their own and rely on this
    // return.
    if (!overview_) return std::nullopt;
    // The query is cut off before comparing, so the overview path followed by "?x=1" gets the
    // overview as well.
    if (method == "GET" && request.target.substr(0, request.target.find('?')) == overview_path_) {
        return json_answer(*overview_);
    }
    // "inspector" is left out because it stands where an agent id would and would otherwise be
    // answered as an unknown agent.
    if (path[2] == "agents" && path.size() >= 4 && path[3] != "inspector") {
        const std::string id(path[3]);
        if (!is_id(id, "agtc_")) return not_found();
        if (path.size() == 4 && method == "PUT") return save_settings(id, request);
        if (path.size() == 4 && method == "DELETE") return remove(id);
        if (path.size() == 5 && path[4] == "hide" && method == "POST") return hide(id);
    }
    if (path.size() == 4 && path[2] == "managed-agents" && path[3] == "access" &&
        method == "POST") {
        return change_access(request);
    }
    return std::nullopt;
}

std::optional<Answer> LivingAgents::devices(const RecordedRequest& request) const {
    // Looked up by the full target, query included, so paging stays as scripted. A page the script
    // does not have goes back to the caller.
    const json* scripted = scripted_json(*script_, request.target);
    if (scripted == nullptr || !member(*scripted, "items").is_array()) return std::nullopt;
    json page = *scripted;
    // Holds a copy of the list, or null without an overview, in which case the array test below
    // marks nothing as hidden.
    const json& hidden = overview_ ? member(*overview_, hidden_key_) : json();
    json items = json::array();
    for (json item : page["items"]) {
        const json& id = member(item, "id");
        if (id.is_string() && removed_.contains(id.get_ref<const std::string&>())) continue;
        if (item.is_object() && hidden.is_array() &&
            std::find(hidden.begin(), hidden.end(), id) != hidden.end()) {
            item["hidden"] = true;
        }
        items.push_back(std::move(item));
    }
    page["items"] = std::move(items);
    return json_answer(std::move(page));
}

Answer LivingAgents::save_settings(const std::string& id, const RecordedRequest& request) {
    auto body = object_body(request);
    if (!body) return body.error();
    json settings = *body;
    // Copied, not referenced, because the next line erases the member it comes from. The erase
    // brings the body down to the six members valid_settings() counts.
    const json expected = member(settings, "expected");
    settings.erase("expected");
    if (!valid_settings(settings) || !expected.is_object()) return invalid_request();
    if (!knows(id) || !settings_map().contains(id)) return not_found();
    // Saved only over the settings the edit started from.
    if (!same_settings(expected, settings_map()[id])) return error_answer(409, "settings_changed");
    // What is stored here is what the next edit must send as `expected`; a second edit that
    // started from the old settings gets the conflict answer.
    settings_map()[id] = settings;
    return json_answer(std::move(settings));
}

Answer LivingAgents::hide(const std::string& id) {
    if (!knows(id)) return not_found();
    json& hidden = hidden_list();
    // Hiding an agent twice gives the same answer and leaves one entry in the list.
    if (std::find(hidden.begin(), hidden.end(), id) == hidden.end()) hidden.push_back(id);
    return json_answer({{"id", id}, {"hidden", true}});
}

Answer LivingAgents::remove(const std::string& id) {
    if (!knows(id)) return not_found();
    // From here on knows() is false for this id, so a second removal answers not found. The lines
    // below clear what the overview still holds about the agent.
    removed_.insert(id);
    settings_map().erase(id);
    // Checked first because erasing by key throws on a JSON value that is not an object.
    if (member(*overview_, "workspaces").is_object()) (*overview_)["workspaces"].erase(id);
    json& hidden = hidden_list();
    hidden.erase(std::remove(hidden.begin(), hidden.end(), json(id)), hidden.end());
    return json_answer({{"id", id}, {"removed", true}});
}

Answer LivingAgents::change_access(const RecordedRequest& request) {
    auto body = object_body(request);
    if (!body) return body.error();
    const json& mode = member(*body, "mode");
    const json& options = member(*body, "options");
    const std::string agent = text_of(member(options, "connectionId"));
    const json& alias = member(options, "id");
    const auto expected = unsigned_of(member(options, "expectedRevision"));
    if (!mode.is_string() ||
        std::find(kAccessModes.begin(), kAccessModes.end(), mode.get_ref<const std::string&>()) ==
            kAccessModes.end() ||
        !is_id(agent, "agtc_") || !alias.is_string() || !expected) {
        return invalid_request();
    }
    const json& workspaces = member(*overview_, "workspaces");
    const json& workspace = member(workspaces, agent);
    if (removed_.contains(agent) || !workspace.is_object() || member(workspace, "alias") != alias) {
        return not_found();
    }
    // The workspace keeps its revision as decimal text while the request sends a number, so both
    // become integers before they are compared: "7" matches 7.
    const auto revision = decimal_of(text_of(member(workspace, "revision")));
    // The largest value is refused as well, since adding one below would wrap round to 0.
    if (!revision || *revision != *expected ||
        *revision == std::numeric_limits<std::uint64_t>::max()) {
        return error_answer(409, "workspace_changed");
    }
    if (member(workspace, "available") != true)
        return error_answer(409, "agent_worktree_unavailable");
    // Going down to read-only skips these checks, so access can be lowered even when the directory
    // or capability would not allow raising it.
    if (mode != "read-only") {
        // Raised access needs a directory this machine can open and a
        // capability that allows it; full access also the harness that can use it.
        const json& capability = member(workspace, "capability");
        const bool on_disk = text_of(member(workspace, "path")).starts_with("/");
        const bool full = capability == "full" && member(workspace, "harness") == "brask";
        if (!on_disk || capability == "none" || (mode == "workspace-full" && !full))
            return invalid_request();
    }
    // Written only after the last refusal, so a refused request leaves the revision alone. With
    // revision "7" and 7 expected, "8" is stored, and sending the same request again gets
    // workspace_changed.
    json& changed = (*overview_)["workspaces"][agent];
    changed["access"] = mode;
    changed["revision"] = std::to_string(*revision + 1);
    return json_answer({{"id", alias}, {"workspace_access", mode}});
}

std::optional<Answer> LivingAgents::model(const RecordedRequest& request) {
    if (!report_) return std::nullopt;
    const auto path = path_segments(request.target);
    const std::string& method = request.method;
    const std::string_view step = path.size() == 4 ? path[3] : std::string_view{};
    if (path.size() == 3 && method == "GET") return json_answer(*report_);
    if (path.size() == 4 && step == "check" && method == "POST") {
        const json& provider = member(*report_, "provider");
        // A model named by the report or by its provider is enough, but a null provider gives
        // "missing" whatever the model is.
        const bool model_known =
            !member(*report_, "default_model").is_null() || !member(provider, "model").is_null();
        (*report_)["status"] = provider.is_null() ? "missing"
                               : model_known      ? "connected"
                                                  : "model_missing";
        return json_answer(*report_);
    }
    // The body is checked, but the answer is the same catalogue for each valid service.
    if (path.size() == 4 && step == "catalog" && method == "POST") {
        auto body = object_body(request);
        if (!body) return body.error();
        if (!valid_provider(*body)) return invalid_request();
        return json_answer(catalog_);
    }
    if (path.size() != 3 || method != "PUT") return std::nullopt;

    auto body = object_body(request);
    if (!body) return body.error();
    // Both members must be present even when null, because null has a meaning here: no chosen
    // model, or no typed-in service.
    if (!body->contains("model") || !body->contains("manual") || body->size() != 2)
        return invalid_request();
    const json& chosen = member(*body, "model");
    const json& manual = member(*body, "manual");
    if (!(chosen.is_null() || chosen.is_string()) ||
        !(manual.is_null() || valid_provider(manual))) {
        return invalid_request();
    }
    // A typed-in service is used as given; without one the runtime uses the
    // service it finds itself. The key is kept by the runtime and never shown.
    json& report = *report_;
    // Reading "base_url" and "format" by key below relies on valid_provider() having found both,
    // as a const JSON object must not be indexed by a missing key.
    if (manual.is_object()) {
        const json used = {{"base_url", manual["base_url"]},
                           {"format", manual["format"]},
                           {"model", chosen},
                           {"source", "desktop"}};
        report["manual"] = used;
        report["provider"] = used;
        report["default_model"] = chosen;
        report["status"] = chosen.is_null() ? "model_missing" : "unverified";
    } else {
        // A copy, so the chosen model does not overwrite the scripted one. Choosing "a" and later
        // null brings back the provider and default model the script began with.
        json provider = automatic_provider_;
        if (provider.is_object() && chosen.is_string()) provider["model"] = chosen;
        report["manual"] = nullptr;
        report["provider"] = provider;
        report["default_model"] = chosen.is_string() ? chosen : automatic_model_;
        report["status"] = provider.is_null() ? "missing" : "unverified";
    }
    return json_answer(report);
}

}  // namespace orvek::fake::living
