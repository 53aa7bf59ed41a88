#pragma once

// The rooms of the living demo: topics and direct conversations with their
// messages, read marks and idempotency keys, the conversations started with
// agents, and the inbox of requests waiting for the person's reply. Starts
// from the scenario's scripted lists, histories and inbox; later reads show
// every write. The reply preparations the script lists run as the
// service's do: the agent's reply arrives, or the preparation expires. A
// message addressed to one of the person's agents that answers by itself
// gets a preparation and a short reply of the same kind.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake-runtime/living_support.hpp"

namespace orvek::fake::living {

// Whether one of the person's agents answers what is addressed to it, in a
// topic (`topic`) or in a direct conversation: the name it answers under,
// or none when it stays silent.
using AutomaticReplies =
    std::function<std::optional<std::string>(std::string_view agent_id, bool topic)>;

class LivingRooms {
  public:
    explicit LivingRooms(std::shared_ptr<const Scenario> script);

    // The answer to a request on rooms, messages, mention candidates, read
    // marks or the inbox, or none when the script answers it. A post
    // addressed to an agent that `replies` names is answered by that agent.
    std::optional<Answer> answer(const RecordedRequest& request, Clock::time_point now,
                                 const AutomaticReplies& replies);

    // Starts the conversation with an agent (`connection` is its listed
    // record, none when it is not listed), or answers the one there is.
    Answer start_conversation(const std::string& agent_id, const json* connection,
                              Clock::time_point now);

    // A message from someone else arriving in room `id` (a topic_ or conv_
    // id), as the fake's own route POST /fake/rooms/{id}/messages brings it
    // for tests that feed an open room: stored with the next sequence and
    // unread until the read mark passes it.
    Answer receive(std::string_view id, const RecordedRequest& request, Clock::time_point now);

    // The unread messages of every room together.
    long long unread_total() const;

    // Ends the reply preparations whose time has come by `now`: the agent's
    // reply arrives in the room, or the preparation expires. Called before
    // every request, so each read sees what has happened by then.
    void advance(Clock::time_point now);

  private:
    struct Room {
        bool topic = false;
        std::string id;               // topic_ or conv_ id
        std::string conversation;     // the conv_ id its messages belong to
        json record;                  // the listed record, as scripted or as started
        std::optional<json> history;  // the scripted history answer, when there is one
        std::vector<json> messages;   // in sequence order: the scripted ones, then the posts
        std::size_t scripted = 0;     // how many of `messages` the script gave
        std::map<std::string, std::size_t, std::less<>> keys;  // idempotency key -> message
        long long read_through = 0;
        long long seed_read_through = 0;
        long long seed_unread = 0;
        bool started = false;  // by start_conversation, so in no scripted list
    };
    // A reply an agent prepares to a message. A scripted one runs from the
    // first time the page asks for the room's preparations; an automatic
    // one from the post it answers.
    struct Preparation {
        std::string conversation;
        std::string message_id;
        std::string agent_id;
        json item;                         // as the listing shows it
        std::optional<std::string> reply;  // what the agent posts when it is done
        std::optional<std::string> owner;  // whose agent it is, when its messages here do not say
        std::chrono::seconds reply_after{};
        std::optional<Clock::time_point> started;
        bool ended = false;
    };
    struct Request {
        std::string message_id;
        std::string topic;
        json item;  // as the inbox lists it
        bool answered = false;
    };

    Room* find_room(std::string_view id);
    Room* find_conversation(std::string_view conversation);
    long long unread(const Room& room) const;
    bool written_by_person(const json& message) const;
    json listed(const Room& room, json record) const;
    json topic_record(const Room& room) const;
    static const json* message_of(const Room& room, const json& id);
    const json* mention_candidates(const Room& room) const;
    std::optional<json> mention_candidate(const Room& room, const json& id) const;
    std::optional<Answer> refusal(const Room& room, const json& body) const;
    json new_message(const Room& room, const json& body, Clock::time_point now);
    json agent_reply(const Room& room, const Preparation& preparation, Clock::time_point at);
    void answer_request(Room& room, const json& reply);
    void prepare_automatic_reply(const Room& room, const json& message,
                                 const AutomaticReplies& replies, Clock::time_point now);

    std::optional<Answer> list(const RecordedRequest& request, bool topics) const;
    Answer history(const Room& room) const;
    Answer thread(const Room& room, const RecordedRequest& request) const;
    Answer mentions(const Room& room, const RecordedRequest& request) const;
    Answer post(Room& room, const RecordedRequest& request, Clock::time_point now,
                const AutomaticReplies& replies);
    Answer mark_read(Room& room, const RecordedRequest& request);
    Answer inbox(const RecordedRequest& request) const;
    Answer preparations(std::string_view conversation, Clock::time_point now);

    std::shared_ptr<const Scenario> script_;  // what this state started from
    std::vector<Room> rooms_;
    std::vector<Request> requests_;
    std::vector<Preparation> preparations_;
    bool has_inbox_ = false;
    std::optional<json> person_;  // the signed-in person's account answer
    std::uint64_t posted_ = 0;
};

}  // namespace orvek::fake::living
