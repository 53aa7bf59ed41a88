/*
 * Holds topics, direct conversations, the inbox of reply requests and the agents' pending replies
 * in memory, seeded from the script and changed by requests. Each room keeps its scripted messages
 * first and appends later ones, so its last message gives the next sequence number. Unread counts
 * and list records are worked out from the messages and the read mark at each read. There is no
 * timer: the caller passes the time in and calls advance() before routing a request, which turns
 * due preparations into messages. An empty answer leaves the request to the caller.
 */
#include "fake-runtime/living_rooms.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace orvek::fake::living {
namespace {

// The history the service hands out at once, and what a thread shows.
constexpr std::size_t kPageMessages = 50;
// What a page of the inbox and a mention lookup hold unless the request
// asks for fewer, as the page's lookups do.
constexpr std::size_t kInboxPage = 25;
constexpr std::size_t kMentionLimit = 5;
// The inbox's own cursors name the page they lead to.
constexpr std::string_view kInboxCursor = "inbox-page-";
// A scripted reply preparation runs from the first time the page asks for
// it. The agent's reply arrives this long after; one without a reply
// expires, as the service's do, within a minute or two.
constexpr std::chrono::seconds kReplyAfter{20};
// Serves both as the `expires_at` shown to the page and as the limit advance() applies, so the two
// agree.
constexpr std::chrono::seconds kPreparationLifetime{90};
// An agent that answers by itself does so a few seconds after the message,
// long enough for the page to show that it is preparing the reply.
constexpr std::chrono::seconds kAutomaticReplyAfter{8};

// What an agent of the demo answers by itself. It says that it is the
// demo's, so nobody takes it for an answer to what they wrote.
std::string automatic_reply_text(const std::string& agent) {
    return "This is an automatic reply from " + agent +
           " in the ORVEK demo. Agents in the demo do not read what you write.";
}

// A message without a usable sequence reads as 0, which history_items() takes as a reason to drop
// it.
long long sequence_of(const json& message) {
    return integer_of(member(message, "sequence"), 1).value_or(0);
}

// The records of a scripted history answer, which may also be a bare list.
std::vector<json> history_items(const json& answer) {
    const json& items = answer.is_array() ? answer : member(answer, "items");
    std::vector<json> messages;
    if (!items.is_array()) return messages;
    for (const json& item : items) {
        if (item.is_object() && sequence_of(item) > 0) messages.push_back(item);
    }
    // Ascending order matters beyond display: new sequence numbers, the read limit and the latest
    // time are all taken from the last element.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const json& a, const json& b) { return sequence_of(a) < sequence_of(b); });
    return messages;
}

// Ids of posted messages begin with an f, which no scripted id of the demo
// does, and count up.
std::string posted_id(std::uint64_t number) {
    // Thirty-one hex digits and the terminator fill the buffer exactly. With the f in front the id
    // has 32 digits: number 1 gives thirty zeros and a 1 after "msg_f".
    char digits[32];
    std::snprintf(digits, sizeof digits, "%031llx", static_cast<unsigned long long>(number));
    return std::string("msg_f") + digits;
}

// Links a message to the one it replies to, with a preview of it; a reply
// in a topic quotes the message it answers.
void link_reply(json& message, const json& replied, bool topic) {
    // The preview is a copy taken when the reply is made, so later changes to the replied message
    // do not reach it.
    json preview = {{"message_id", member(replied, "message_id")},
                    {"actor_name", member(replied, "actor_name")},
                    {"actor_type", member(replied, "actor_type")},
                    {"text", member(member(replied, "payload"), "text")}};
    // Copied only when present, so the preview does not gain a null name.
    if (member(replied, "sender_display_name").is_string()) {
        preview["sender_display_name"] = member(replied, "sender_display_name");
    }
    message["reply_to"] = member(replied, "message_id");
    message["reply_preview"] = std::move(preview);
    if (topic) message["is_quote"] = true;
}

// The `limit` a list request asks for: `fallback` when it names none, none
// when it is not a number from 1 to 100.
std::optional<std::size_t> limit_of(std::string_view target, std::size_t fallback) {
    // An absent limit and a bad one are different results: the first gives the fallback, the
    // second gives none, which callers turn into an invalid request. "10x", "0" and "101" are all
    // bad.
    const auto text = query_value(target, "limit");
    if (!text) return fallback;
    std::size_t limit = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), limit);
    if (error != std::errc() || end != text->data() + text->size() || limit < 1 || limit > 100) {
        return std::nullopt;
    }
    return limit;
}

// Turns a cursor into a page index counted from 0: "inbox-page-2" gives 1. Number 1 is refused
// because the first page is asked for without a cursor.
std::optional<std::size_t> inbox_page(std::string_view cursor) {
    if (!cursor.starts_with(kInboxCursor)) return std::nullopt;
    cursor.remove_prefix(kInboxCursor.size());
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(cursor.data(), cursor.data() + cursor.size(), number);
    if (error != std::errc() || end != cursor.data() + cursor.size() || number < 2) {
        return std::nullopt;
    }
    return number - 1;
}

}  // namespace

LivingRooms::LivingRooms(std::shared_ptr<const Scenario> script) : script_(std::move(script)) {
    const Scenario& scenario = *script_;
    // Without an account whose id has the expected form nobody is signed in: refusal() then
    // answers 401 to posts, and no message counts as the person's own.
    if (const json* account = scripted_json(scenario, "/v1/me");
        account != nullptr && is_id(text_of(member(member(*account, "actor"), "id")), "usr_")) {
        person_ = *account;
    }
    const auto add_rooms = [&](bool topic, const std::string& first_target) {
        for (const json& item : scripted_items(scenario, first_target)) {
            Room room;
            room.topic = topic;
            room.id = text_of(member(item, "id"));
            // A topic has an id of its own besides its conversation's; for a direct conversation
            // the two are the same.
            room.conversation = topic ? text_of(member(item, "conversation_id")) : room.id;
            // A room listed a second time is skipped, so the first listing counts and find_room()
            // has one match per id.
            if (!is_id(room.id, topic ? "topic_" : "conv_") || !is_id(room.conversation, "conv_") ||
                find_room(room.id) != nullptr) {
                continue;
            }
            room.record = item;
            const std::string history_target = std::string(topic ? "/v1/topics/" : "/v1/dm/") +
                                               room.id + "/messages?latest=true&limit=50";
            // When the script has no answer under this exact target, the room's history stays
            // unset, and unread() then relies on the scripted count alone.
            if (const json* history = scripted_json(scenario, history_target); history != nullptr) {
                room.messages = history_items(*history);
                // Kept as the frame of the page that history() fills with messages. A bare list
                // has no frame, so an empty object stands in.
                room.history = history->is_object() ? *history : json::object();
            }
            // Marks the border between scripted messages and those added during the run. It has to
            // be taken before anything is appended, since unread() and listed() count from it.
            room.scripted = room.messages.size();
            room.read_through = integer_of(member(item, "last_read_sequence")).value_or(0);
            // The starting mark and count are kept beside the moving mark so that unread() can
            // tell how much of the scripted count still stands.
            room.seed_read_through = room.read_through;
            room.seed_unread = integer_of(member(item, "unread_count")).value_or(0);
            rooms_.push_back(std::move(room));
        }
    };
    add_rooms(true, "/v1/topics?limit=100&participating=true");
    add_rooms(false, "/v1/dm?limit=100");

    for (const Room& room : rooms_) {
        const json* listed = scripted_json(
            scenario, "/v1/conversations/" + room.conversation + "/reply-preparations");
        if (listed == nullptr || !member(*listed, "items").is_array()) continue;
        for (const json& item : member(*listed, "items")) {
            Preparation preparation;
            preparation.conversation = room.conversation;
            preparation.message_id = text_of(member(item, "message_id"));
            preparation.agent_id = text_of(member(item, "agent_id"));
            preparation.item = item;
            // The start time is left unset here: preparations() sets it at the first listing, and
            // advance() skips the entry until then.
            preparation.reply_after = kReplyAfter;
            if (!is_id(preparation.message_id, "msg_") || !is_id(preparation.agent_id, "agtc_")) {
                continue;
            }
            // An entry without a matching scripted reply keeps an empty one and can only expire.
            for (const AgentReply& reply : scenario.agent_replies) {
                if (reply.message_id == preparation.message_id &&
                    reply.agent_id == preparation.agent_id) {
                    preparation.reply = reply.text;
                }
            }
            preparations_.push_back(std::move(preparation));
        }
    }

    const std::string inbox_target = "/v1/me/inbox?limit=25";
    // Tells an empty inbox from one the script does not have. In the second case answer() leaves
    // inbox requests to the script.
    if (scripted_json(scenario, inbox_target) != nullptr) {
        has_inbox_ = true;
        for (const json& item : scripted_items(scenario, inbox_target)) {
            const std::string id = text_of(member(item, "message_id"));
            const std::string topic = text_of(member(item, "topic_id"));
            if (is_id(id, "msg_") && is_id(topic, "topic_")) requests_.push_back({id, topic, item});
        }
        // The service lists the newest request first, whatever order the
        // script's pages give.
        std::stable_sort(requests_.begin(), requests_.end(),
                         [](const Request& a, const Request& b) {
                             // The times are compared as text, which orders them by time as long
                             // as they share one format and zone.
                             return text_of(member(a.item, "created_at")) >
                                    text_of(member(b.item, "created_at"));
                         });
    }
}

// Returns the stored room itself, so changes made through the pointer last. Topics are found by
// topic id here and by conversation id in find_conversation().
LivingRooms::Room* LivingRooms::find_room(std::string_view id) {
    const auto found =
        std::find_if(rooms_.begin(), rooms_.end(), [&](const Room& room) { return room.id == id; });
    return found == rooms_.end() ? nullptr : &*found;
}

LivingRooms::Room* LivingRooms::find_conversation(std::string_view conversation) {
    const auto found = std::find_if(rooms_.begin(), rooms_.end(), [&](const Room& room) {
        return room.conversation == conversation;
    });
    return found == rooms_.end() ? nullptr : &*found;
}

// Without a signed-in person this is false for each message, so received messages then all count
// as unread.
bool LivingRooms::written_by_person(const json& message) const {
    return person_ && member(message, "actor_id") == member(member(*person_, "actor"), "id");
}

// Messages above the read mark are unread, except those the person wrote
// here: nobody's own post waits to be read by them. The scripted count
// stands until the mark passes the messages it counts; messages received
// since count one each while they are above the mark.
long long LivingRooms::unread(const Room& room) const {
    // Splits the messages at the scripted border: those after it count one by one, those before it
    // only through the scripted count.
    const auto after_script = room.messages.begin() + static_cast<std::ptrdiff_t>(room.scripted);
    const auto received =
        std::count_if(after_script, room.messages.end(), [&](const json& message) {
            return sequence_of(message) > room.read_through && !written_by_person(message);
        });
    // Without the scripted messages there is nothing to measure the mark against, so the scripted
    // count holds until the mark first moves and then drops to 0.
    if (!room.history) {
        return (room.read_through > room.seed_read_through ? 0 : room.seed_unread) + received;
    }
    const auto above = std::count_if(room.messages.begin(), after_script, [&](const json& message) {
        return sequence_of(message) > room.read_through;
    });
    // With a scripted count of 3 and messages 1 to 10, a mark at 7 leaves three above it and gives
    // 3; moving it to 9 leaves one and gives 1. The cap keeps the result from exceeding what the
    // script said.
    return std::min<long long>(room.seed_unread, above) + received;
}

// Lays the room's current state over a scripted record. The record comes in by value, so the
// room's stored one and the script stay as they were.
json LivingRooms::listed(const Room& room, json record) const {
    if (!record.is_object()) return record;
    record["last_read_sequence"] = room.read_through;
    record["unread_count"] = unread(room);
    const std::size_t posts = room.messages.size() - room.scripted;
    // Without new messages the scripted time and count stand. A record of 40 messages with two
    // added reports 42, and one that has no count does not gain one.
    if (posts > 0) {
        record["last_message_at"] = member(room.messages.back(), "created_at");
        if (const auto count = integer_of(member(record, "message_count")); count) {
            record["message_count"] = *count + static_cast<long long>(posts);
        }
    }
    return record;
}

// Prefers the script's answer for this single topic and falls back to the record from the topic
// list.
json LivingRooms::topic_record(const Room& room) const {
    const json* alone = scripted_json(*script_, "/v1/topics/" + room.id);
    return listed(room, alone != nullptr && alone->is_object() ? *alone : room.record);
}

std::optional<Answer> LivingRooms::answer(const RecordedRequest& request, Clock::time_point now,
                                          const AutomaticReplies& replies) {
    const auto path = path_segments(request.target);
    const std::string& method = request.method;
    if (path.size() < 2 || path[0] != "v1") return std::nullopt;
    const bool topics = path[1] == "topics";
    const bool dms = path[1] == "dm";

    if (path.size() == 2 && (topics || dms) && method == "GET") return list(request, topics);
    if (path.size() == 3 && path[1] == "me" && path[2] == "inbox" && method == "GET") {
        if (!has_inbox_) return std::nullopt;
        return inbox(request);
    }
    if (path.size() == 4 && path[1] == "conversations" && path[3] == "reply-preparations" &&
        method == "GET") {
        // An unknown conversation goes to the script here, while marking one as read below answers
        // not found.
        if (find_conversation(path[2]) == nullptr) return std::nullopt;
        return preparations(path[2], now);
    }
    if (path.size() == 4 && path[1] == "conversations" && path[3] == "read" && method == "PUT") {
        Room* room = find_conversation(path[2]);
        return room == nullptr ? not_found() : mark_read(*room, request);
    }
    if (path.size() == 3 && dms && path[2] == "messages" && method == "POST") {
        // A message to a person names the person, not the conversation.
        auto body = object_body(request);
        if (!body) return body.error();
        const json& recipient = member(*body, "recipient");
        if (!recipient.is_string()) return invalid_request();
        // Conversations with agents can carry a person's id as well, as start_conversation()
        // writes it, so they are ruled out by their agent id. Otherwise a message to a person
        // could land in an agent's conversation.
        const auto found = std::find_if(rooms_.begin(), rooms_.end(), [&](const Room& room) {
            return !room.topic && member(room.record, "other_user_id") == recipient &&
                   member(room.record, "other_agent_id").is_null() &&
                   member(room.record, "is_system") != true;
        });
        if (found == rooms_.end()) return not_found();
        return post(*found, request, now, replies);
    }
    if (path.size() < 3 || !(topics || dms)) return std::nullopt;
    Room* room = find_room(path[2]);
    // A topic id under the direct message path, or the reverse, is left to the script like an
    // unknown id.
    if (room == nullptr || room->topic != topics) return std::nullopt;
    if (path.size() == 3 && topics && method == "GET") return json_answer(topic_record(*room));
    if (path.size() == 4 && path[3] == "messages") {
        if (method == "GET") return history(*room);
        if (method == "POST") return post(*room, request, now, replies);
    }
    // The candidates are checked here because mentions() dereferences them without a test of its
    // own.
    if (path.size() == 4 && topics && path[3] == "mentions" && method == "GET" &&
        mention_candidates(*room) != nullptr) {
        return mentions(*room, request);
    }
    // Only the thread view is kept here; other views of the discussion fall through to the script.
    if (path.size() == 4 && topics && path[3] == "discussion" && method == "GET" &&
        query_value(request.target, "view") == "thread") {
        return thread(*room, request);
    }
    return std::nullopt;
}

std::optional<Answer> LivingRooms::list(const RecordedRequest& request, bool topics) const {
    // Found by the full target, so each scripted page keeps its own cursor and members, and only
    // its items are rebuilt.
    const json* scripted = scripted_json(*script_, request.target);
    if (scripted == nullptr || !scripted->is_object() || !member(*scripted, "items").is_array()) {
        return std::nullopt;
    }
    json page = *scripted;
    json items = json::array();
    // Conversations started here are the newest, so they lead the first page.
    if (!topics && !query_value(request.target, "cursor")) {
        for (const Room& room : rooms_) {
            if (room.started) items.push_back(listed(room, room.record));
        }
    }
    for (const json& item : page["items"]) {
        const auto found = std::find_if(rooms_.begin(), rooms_.end(), [&](const Room& room) {
            return room.topic == topics && member(item, "id") == room.id;
        });
        // An item that matches no kept room passes through as scripted.
        items.push_back(found == rooms_.end() ? item : listed(*found, item));
    }
    page["items"] = std::move(items);
    return json_answer(std::move(page));
}

Answer LivingRooms::history(const Room& room) const {
    json page = room.history ? *room.history : json{{"has_more", false}};
    // Keeps the newest messages: with 53 of them, first is 3 and messages 4 to 53 are returned.
    const std::size_t first =
        room.messages.size() > kPageMessages ? room.messages.size() - kPageMessages : 0;
    page["items"] = std::vector<json>(room.messages.begin() + static_cast<std::ptrdiff_t>(first),
                                      room.messages.end());
    // Set only when messages were cut off here; otherwise the value from the scripted page stands.
    if (first > 0) page["has_more"] = true;
    return json_answer(std::move(page));
}

// The thread of one message: the message and the replies to it.
Answer LivingRooms::thread(const Room& room, const RecordedRequest& request) const {
    const auto id = query_value(request.target, "message_id");
    // A request without a message id matches nothing and ends in the 404 below, so later uses of
    // the id are sure to have one.
    const auto focus = std::find_if(
        room.messages.begin(), room.messages.end(),
        [&](const json& message) { return id && member(message, "message_id") == *id; });
    if (focus == room.messages.end()) return error_answer(404, "topic_message_unavailable");
    json items = json::array({*focus});
    // Starts after the message itself, since a reply is stored later than what it answers. The
    // page limit includes that first message, and replies to replies are left out.
    for (auto reply = focus + 1; reply != room.messages.end() && items.size() < kPageMessages;
         ++reply) {
        if (member(*reply, "reply_to") == *id) items.push_back(*reply);
    }
    const long long head = room.messages.empty() ? 0 : sequence_of(room.messages.back());
    return json_answer({{"topic", topic_record(room)},
                        {"head_sequence", head},
                        {"focus", *focus},
                        {"items", items}});
}

// The string test keeps a null id from matching a message that has no id. The pointer leads into
// the room's message list, so use it before appending to that list.
const json* LivingRooms::message_of(const Room& room, const json& id) {
    const auto found = std::find_if(
        room.messages.begin(), room.messages.end(),
        [&](const json& message) { return id.is_string() && member(message, "message_id") == id; });
    return found == room.messages.end() ? nullptr : &*found;
}

// The people and agents the topic offers to be asked for a reply, as the
// script lists them for an empty query; none when it lists none.
const json* LivingRooms::mention_candidates(const Room& room) const {
    // The target has to match the script's spelling, query included; mentions() filters this one
    // list itself for other queries.
    const json* answer = scripted_json(*script_, "/v1/topics/" + room.id + "/mentions?q=&limit=5");
    if (answer == nullptr || !member(*answer, "items").is_array()) return nullptr;
    return &member(*answer, "items");
}

// One of the people and agents the topic offers to be asked for a reply.
std::optional<json> LivingRooms::mention_candidate(const Room& room, const json& id) const {
    const json* candidates = mention_candidates(room);
    if (candidates == nullptr) return std::nullopt;
    for (const json& candidate : *candidates) {
        if (member(candidate, "id") == id) return candidate;
    }
    return std::nullopt;
}

// The candidates whose name holds the query, case ignored, in the script's
// order and at most as many as the lookup asks for.
Answer LivingRooms::mentions(const Room& room, const RecordedRequest& request) const {
    const auto limit = limit_of(request.target, kMentionLimit);
    // Only a limit that was given and is bad ends here; an absent one has already become the
    // default.
    if (!limit) return invalid_request();
    const std::string query = query_value(request.target, "q").value_or("");
    json items = json::array();
    for (const json& candidate : *mention_candidates(room)) {
        // Checked before each candidate, so the limit counts matches and not candidates looked at.
        if (items.size() == *limit) break;
        if (contains_ignoring_case(text_of(member(candidate, "name")), query)) {
            items.push_back(candidate);
        }
    }
    return json_answer({{"items", std::move(items)}});
}

// Why the service refuses this post in this room, if it does.
std::optional<Answer> LivingRooms::refusal(const Room& room, const json& body) const {
    // The order of the checks decides which error is given when several apply: text first, then
    // sign-in, room, reply link and asked person. post() must call this before new_message(),
    // which uses the person without a check.
    const json& text = member(body, "text");
    if (!text.is_string() || !is_message_text(text.get_ref<const std::string&>())) {
        return invalid_request();
    }
    if (!person_) return error_answer(401, "unauthorized");
    if (room.topic) {
        // A topic is closed to posts only by an explicit false, whereas a direct conversation
        // below needs an explicit true.
        if (member(room.record, "state") != "open" || member(room.record, "can_send") == false) {
            return error_answer(409, "topic_not_open");
        }
        // The guard is optional. When given, it states the visibility the sender saw, and a post
        // based on another one than the topic has gets a conflict.
        const json& guard = member(body, "topic_post_guard");
        if (!guard.is_null() && !member(guard, "visibility").is_string()) return invalid_request();
        if (!guard.is_null() && member(guard, "visibility") != member(room.record, "visibility")) {
            return error_answer(409, "topic_visibility_changed");
        }
    } else if (member(room.record, "can_send") != true ||
               member(room.record, "is_system") == true) {
        return member(room.record, "other_agent_id").is_string()
                   ? error_answer(409, "agent_dm_unavailable")
                   : error_answer(403, "forbidden");
    }
    const json& reply_to = member(body, "reply_to");
    // The replied message must be in this same room; an id from another room is refused.
    if (!reply_to.is_null() && message_of(room, reply_to) == nullptr) {
        return error_answer(400, "invalid_reply_to");
    }
    const json& mention = member(body, "request_reply_from");
    // Only topics can ask someone for a reply, and the one asked must be among the candidates the
    // topic offers.
    if (!mention.is_null() && (!room.topic || !mention.is_string())) return invalid_request();
    if (!mention.is_null() && !mention_candidate(room, mention)) {
        return error_answer(400, "invalid_reply_target");
    }
    return std::nullopt;
}

// The message as the service stores it: written by the signed-in person,
// the text exactly as sent, the reply link with what it replies to, the
// person asked to reply, and the time of the request.
json LivingRooms::new_message(const Room& room, const json& body, Clock::time_point now) {
    const json& user = member(*person_, "user");
    // The id counter is shared by posts, agent replies and received messages in all rooms, so no
    // two get the same id. The sequence is per room: one above the last message, or 1 in an empty
    // room.
    json message = {
        {"conversation_id", room.conversation},
        {"message_id", posted_id(++posted_)},
        {"sequence", (room.messages.empty() ? 0 : sequence_of(room.messages.back())) + 1},
        {"actor_type", "human"},
        {"actor_id", member(member(*person_, "actor"), "id")},
        {"actor_name", text_of(member(user, "display_name"))},
        {"payload", {{"text", member(body, "text")}}},
        {"created_at", rfc3339(now)},
    };
    if (member(user, "avatar_url").is_string())
        message["sender_avatar_url"] = member(user, "avatar_url");
    if (const json* replied = message_of(room, member(body, "reply_to")); replied != nullptr) {
        link_reply(message, *replied, room.topic);
    }
    // Stores the whole candidate record, not just its id, since answer_request() and
    // prepare_automatic_reply() later read the id and type from it.
    if (auto asked = mention_candidate(room, member(body, "request_reply_from"));
        asked && room.topic) {
        message["reply_request"] = std::move(*asked);
    }
    return message;
}

// The reply an agent posts when its preparation is done, at `at`: under its
// owner's name, as its earlier messages here carry it.
json LivingRooms::agent_reply(const Room& room, const Preparation& preparation,
                              Clock::time_point at) {
    json message = {
        {"conversation_id", room.conversation},
        {"message_id", posted_id(++posted_)},
        {"sequence", (room.messages.empty() ? 0 : sequence_of(room.messages.back())) + 1},
        {"actor_type", "agent"},
        {"actor_id", preparation.agent_id},
        {"actor_name", text_of(member(preparation.item, "agent_name"))},
        {"payload", {{"text", preparation.reply.value_or("")}}},
        {"created_at", rfc3339(at)},
    };
    // Searches from the newest message back, so the owner's latest name and picture are used if
    // they changed along the way.
    const auto earlier = std::find_if(
        room.messages.rbegin(), room.messages.rend(),
        [&](const json& written) { return member(written, "actor_id") == preparation.agent_id; });
    if (earlier != room.messages.rend()) {
        for (const char* owner : {"sender_display_name", "sender_avatar_url"}) {
            if (member(*earlier, owner).is_string()) message[owner] = member(*earlier, owner);
        }
    } else if (preparation.owner && !preparation.owner->empty()) {
        message["sender_display_name"] = *preparation.owner;
    }
    // The message being answered may be absent from the kept history, and the reply then goes out
    // without a link.
    if (const json* replied = message_of(room, json(preparation.message_id)); replied != nullptr) {
        link_reply(message, *replied, room.topic);
    }
    return message;
}

// A reply in a topic answers the request of the message it replies to,
// when that message asked the one who replies: the message notes the
// answer, and a request of the person leaves the inbox.
void LivingRooms::answer_request(Room& room, const json& reply) {
    const json& replied_id = member(reply, "reply_to");
    for (json& message : room.messages) {
        if (member(message, "message_id") != replied_id) continue;
        // A message that asked nobody has a null id here, which does not equal the replier's, so
        // no `reply_request` is created on it.
        if (member(member(message, "reply_request"), "id") == member(reply, "actor_id")) {
            message["reply_request"]["answered_by"] = member(reply, "message_id");
        }
    }
    // An agent's reply stops here: the inbox holds requests to the person, and only the person's
    // own reply settles them.
    if (!written_by_person(reply)) return;
    // Works from the ids alone, so a request whose message is not in the kept history is settled
    // too. It is marked and not erased; inbox() skips it.
    for (Request& waiting : requests_) {
        if (waiting.topic == room.id && waiting.message_id == replied_id) waiting.answered = true;
    }
}

// A message addressed to one of the person's agents (a direct message to
// it, or a topic message asking it to reply) is answered by that agent when
// it answers by itself: it prepares a reply at once, and the reply arrives
// a few seconds later.
void LivingRooms::prepare_automatic_reply(const Room& room, const json& message,
                                          const AutomaticReplies& replies, Clock::time_point now) {
    // In a topic the agent is the one the message asks, and a person asked there gives an empty
    // id; in a direct conversation it is the other party. An empty id fails the check below and
    // nothing is prepared.
    const json& asked = member(message, "reply_request");
    const std::string agent =
        room.topic ? (member(asked, "type") == "agent" ? text_of(member(asked, "id")) : "")
                   : text_of(member(room.record, "other_agent_id"));
    if (!is_id(agent, "agtc_") || !replies) return;
    // The callback decides whether the agent answers and under which name; none means it stays
    // silent.
    const auto name = replies(agent, room.topic);
    if (!name) return;
    Preparation preparation;
    preparation.conversation = room.conversation;
    preparation.message_id = text_of(member(message, "message_id"));
    preparation.agent_id = agent;
    preparation.item = {{"message_id", preparation.message_id},
                        {"agent_id", agent},
                        {"agent_name", *name},
                        {"conversation_id", room.conversation},
                        {"conversation_kind", room.topic ? "topic" : "dm"}};
    preparation.reply = automatic_reply_text(*name);
    // The person is known to be present, because post() has passed refusal() before it comes here.
    preparation.owner = text_of(member(member(*person_, "user"), "display_name"));
    preparation.reply_after = kAutomaticReplyAfter;
    // Starts at once, unlike a scripted preparation, so the reply arrives even if the page does
    // not ask for the list.
    preparation.started = now;
    preparations_.push_back(std::move(preparation));
}

Answer LivingRooms::post(Room& room, const RecordedRequest& request, Clock::time_point now,
                         const AutomaticReplies& replies) {
    auto body = object_body(request);
    if (!body) return body.error();
    const auto key = std::find_if(
        request.headers.begin(), request.headers.end(),
        [](const auto& header) { return same_header_name(header.first, "idempotency-key"); });
    // The key is required: without it a repeated request could not be told from a new message.
    if (key == request.headers.end() || !is_id(key->second, "")) return invalid_request();
    // The same key again is the same message: answered again, stored once.
    if (const auto known = room.keys.find(key->second); known != room.keys.end()) {
        return json_answer(room.messages[known->second]);
    }
    // A refused post stores no key, so the same key can be used again with a corrected body.
    if (auto refused = refusal(room, *body)) return std::move(*refused);
    json message = new_message(room, *body, now);
    if (room.topic && message.contains("reply_to")) answer_request(room, message);
    // The size before appending is the index of the new message. An index stays right as the list
    // grows, because messages are only added at the end; a pointer would not.
    room.keys.emplace(key->second, room.messages.size());
    room.messages.push_back(message);
    // Comes after the message is stored, so the agent's reply will find it and link to it.
    prepare_automatic_reply(room, message, replies, now);
    return json_answer(std::move(message), 201);
}

Answer LivingRooms::mark_read(Room& room, const RecordedRequest& request) {
    auto body = object_body(request);
    if (!body) return body.error();
    const auto sequence = integer_of(member(*body, "sequence"), 1);
    const long long last = room.messages.empty() ? 0 : sequence_of(room.messages.back());
    // A mark beyond the last message is refused, since it would make messages still to come count
    // as read.
    if (!sequence || *sequence > last) return invalid_request();
    // A read mark never moves back.
    room.read_through = std::max(room.read_through, *sequence);
    return json_answer({{"conversation_id", room.conversation},
                        {"last_read_sequence", room.read_through},
                        {"unread_count", unread(room)}});
}

Answer LivingRooms::inbox(const RecordedRequest& request) const {
    std::size_t page = 0;
    if (const auto cursor = query_value(request.target, "cursor"); cursor) {
        const auto number = inbox_page(*cursor);
        if (!number) return error_answer(400, "invalid_cursor");
        page = *number;
    }
    std::vector<const Request*> pending;
    // Answered requests are left out before paging, so the ones behind them move up and pages stay
    // full.
    for (const Request& waiting : requests_) {
        if (!waiting.answered) pending.push_back(&waiting);
    }
    const auto size = limit_of(request.target, kInboxPage);
    if (!size) return invalid_request();
    json items = json::array();
    // With the default size, page index 1 starts at 25 and covers 25 to 49. A page past the end
    // gives an empty list, not an error.
    const std::size_t first = page * *size;
    for (std::size_t i = first; i < pending.size() && i < first + *size; ++i) {
        items.push_back(pending[i]->item);
    }
    // Cursors count pages from 1 and the index here from 0, so page 0 leads to "inbox-page-2". The
    // last page gives a null cursor, and the count covers all pages.
    const bool more = first + *size < pending.size();
    return json_answer(
        {{"items", std::move(items)},
         {"has_more", more},
         {"next_cursor",
          more ? json(std::string(kInboxCursor) + std::to_string(page + 2)) : json()},
         {"pending_count", pending.size()}});
}

Answer LivingRooms::start_conversation(const std::string& agent_id, const json* connection,
                                       Clock::time_point now) {
    // Starting twice gives the conversation already there. This comes before the connection check,
    // so it also works for an agent that is no longer listed.
    for (const Room& room : rooms_) {
        if (!room.topic && member(room.record, "other_agent_id") == agent_id) {
            return json_answer(listed(room, room.record));
        }
    }
    if (connection == nullptr) return not_found();
    const std::string since = rfc3339(now);
    Room room;
    // The id is the agent's with another prefix: "agtc_ab12" gives "conv_ab12". The same agent
    // therefore leads to the same conversation id.
    room.id = "conv_" + agent_id.substr(agent_id.find('_') + 1);
    room.conversation = room.id;
    room.started = true;
    // Set although there are no messages, so that unread() measures against the message list and
    // history() has a frame for its page.
    room.history = json{{"has_more", false}, {"history_revision", 0}};
    room.record = {
        {"id", room.id},
        {"is_system", false},
        {"can_send", true},
        {"last_read_sequence", 0},
        {"unread_count", 0},
        {"history_revision", 0},
        {"created_at", since},
        {"membership_since", since},
        {"other_agent_id", agent_id},
        {"other_display_name", member(*connection, "name")},
        {"other_agent_status", member(member(*connection, "runtime"), "status")},
    };
    if (person_) room.record["other_user_id"] = member(member(*person_, "actor"), "id");
    // Copied before the room is moved into the list, as the local one must not be read after that.
    json record = room.record;
    rooms_.push_back(std::move(room));
    return json_answer(std::move(record));
}

Answer LivingRooms::preparations(std::string_view conversation, Clock::time_point now) {
    json items = json::array();
    for (Preparation& preparation : preparations_) {
        if (preparation.conversation != conversation || preparation.ended) continue;
        // The first listing starts a scripted preparation; later ones keep that start, so its
        // expiry does not move with each poll.
        if (!preparation.started) preparation.started = now;
        json item = preparation.item;
        item["expires_at"] = rfc3339(*preparation.started + kPreparationLifetime);
        items.push_back(std::move(item));
    }
    return json_answer({{"items", std::move(items)}});
}

void LivingRooms::advance(Clock::time_point now) {
    for (Preparation& preparation : preparations_) {
        // Ended entries stay in the list and are skipped here, which keeps a reply from being
        // posted twice.
        if (preparation.ended || !preparation.started) continue;
        // The reply is dated when it was due, not when a request happened to come: started at
        // 12:00:00 with 20 seconds to wait, it carries 12:00:20 even if the next request is at
        // 12:01:00.
        const Clock::time_point replied_at = *preparation.started + preparation.reply_after;
        // Tested before expiry, so a reply that is ready is still posted when the first request
        // comes long after the lifetime has passed.
        if (preparation.reply && now >= replied_at) {
            if (Room* room = find_conversation(preparation.conversation); room != nullptr) {
                json reply = agent_reply(*room, preparation, replied_at);
                // In a topic the reply may settle the request that asked this agent, so the asking
                // message is updated before the reply joins the list.
                if (room->topic) answer_request(*room, reply);
                room->messages.push_back(std::move(reply));
            }
            preparation.ended = true;
        } else if (now >= *preparation.started + kPreparationLifetime) {
            preparation.ended = true;
        }
    }
}

Answer LivingRooms::receive(std::string_view id, const RecordedRequest& request,
                            Clock::time_point now) {
    Room* room = find_room(id);
    if (room == nullptr) return not_found();
    auto body = object_body(request);
    if (!body) return body.error();
    const json& text = member(*body, "text");
    const std::string type = text_of(member(*body, "actor_type"));
    const std::string actor = text_of(member(*body, "actor_id"));
    const std::string name = text_of(member(*body, "actor_name"));
    // The kind of sender and the prefix of its id must agree; an agent with a person's id is
    // refused.
    const bool known_type =
        (type == "agent" && is_id(actor, "agtc_")) || (type == "human" && is_id(actor, "usr_"));
    if (!text.is_string() || !is_message_text(text.get_ref<const std::string&>()) || !known_type ||
        name.empty()) {
        return invalid_request();
    }
    // Goes straight into the room without the checks of refusal(), so a closed topic can receive
    // messages too.
    json message = {
        {"conversation_id", room->conversation},
        {"message_id", posted_id(++posted_)},
        {"sequence", (room->messages.empty() ? 0 : sequence_of(room->messages.back())) + 1},
        {"actor_type", type},
        {"actor_id", actor},
        {"actor_name", name},
        {"payload", {{"text", text}}},
        {"created_at", rfc3339(now)},
    };
    if (const std::string owner = text_of(member(*body, "sender_display_name")); !owner.empty()) {
        message["sender_display_name"] = owner;
    }
    // Lands after the scripted border, so unread() counts it until the mark reaches it, unless the
    // sender's id is the signed-in person's.
    room->messages.push_back(message);
    return json_answer(std::move(message), 201);
}

// Summed afresh over topics and direct conversations alike, so it agrees with the counts shown in
// the lists.
long long LivingRooms::unread_total() const {
    long long total = 0;
    for (const Room& room : rooms_) total += unread(room);
    return total;
}

}  // namespace orvek::fake::living
