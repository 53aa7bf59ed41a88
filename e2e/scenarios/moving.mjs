// Rooms to move around in, for the soak benchmark's moving run: the demo
// scenario with its topic and conversation lists replaced by `count` topics
// and `count` conversations (a third of them with the demo's agents), each
// holding `messages` ordinary messages of a few lines, some with a little
// Markdown, all read. Served in living mode, so read marks and refreshes
// behave as the service's.
import { accountOf, agentConversationOf, historyRoute, messageId, routeOf } from "../direct-scenario.mjs";
import { prose } from "../heavy-texts.mjs";

const hex = (n) => n.toString(16).padStart(32, "0");
const two = (n) => String(n).padStart(2, "0");

/** The text of message `n` of room `room`: a line or a short paragraph, now and then with emphasis, code or a list. */
function ordinaryText(room, n) {
  const seed = room * 131 + n;
  const line = prose(seed, 6 + (seed % 11));
  switch (seed % 6) {
    case 1:
      return `${line} The **${prose(seed + 1, 2).slice(0, -1)}** part is done; see \`build-${seed % 97}\`.`;
    case 3:
      return `${line}\n\n- ${prose(seed + 2, 4)}\n- ${prose(seed + 3, 5)}`;
    case 4:
      return `${line}\n${prose(seed + 5, 9)}`;
    default:
      return line;
  }
}

/** A message of `actor` in a conversation, the `n`th, a minute after the one before. */
function message(conversation, room, n, actor) {
  return {
    conversation_id: conversation,
    message_id: messageId(0x5000000 + room * 0x1000 + n),
    sequence: n,
    ...actor,
    payload: { text: ordinaryText(room, n) },
    created_at: new Date(Date.UTC(2025, 4, 1, 8) + (room * 60 + n) * 60_000).toISOString(),
  };
}

/**
 * Replaces the lists of `scenario` (changing it) and answers each room's
 * history and mention candidates. Returns the topics' titles and the
 * conversations' names, in the order they are visited.
 */
export function movingRooms(scenario, count, messages) {
  const topicList = routeOf(scenario, "/v1/topics").answer.json;
  const dmList = routeOf(scenario, "/v1/dm").answer.json;
  const model = topicList.items.find((item) => item.state === "open" && item.can_send);
  const person = dmList.items.find((item) => !item.other_agent_id && !item.is_system);
  const agentRooms = dmList.items.filter((item) => item.other_agent_id && item.can_send && !item.is_system);
  const people = [
    { actor_type: "human", actor_id: model.owner_id, actor_name: model.owner_display_name },
    { actor_type: "human", actor_id: person.other_user_id, actor_name: person.other_display_name },
    { actor_type: "agent", actor_id: agentConversationOf(scenario).other_agent_id, actor_name: agentConversationOf(scenario).other_display_name },
  ];
  const account = accountOf(scenario);
  const own = { actor_type: "human", actor_id: account.id, actor_name: account.name };
  const topics = Array.from({ length: count }, (_, n) => ({
    ...model,
    id: `topic_${hex(0x7100000 + n)}`,
    conversation_id: `conv_${hex(0x7200000 + n)}`,
    title: `Room ${two(n + 1)}: ${prose(n, 3).slice(0, -1)}`,
    description: prose(n + 3, 18),
    message_count: messages,
    last_read_sequence: messages,
    unread_count: 0,
    last_message_at: new Date(Date.UTC(2025, 4, 20) - n * 3_600_000).toISOString(),
  }));
  const conversations = Array.from({ length: count }, (_, n) => {
    const base = n % 3 === 0 ? agentRooms[(n / 3) % agentRooms.length] : person;
    return {
      ...base,
      id: `conv_${hex(0x7300000 + n)}`,
      other_user_id: base === person ? `usr_${hex(0x7400000 + n)}` : base.other_user_id,
      other_display_name: base === person ? `Person ${two(n + 1)} ${prose(n, 1).slice(0, -1)}` : `${base.other_display_name} ${two(n + 1)}`,
      last_read_sequence: messages,
      unread_count: 0,
      last_message_at: new Date(Date.UTC(2025, 4, 20) - n * 3_600_000).toISOString(),
    };
  });
  topicList.items = topics;
  topicList.has_more = false;
  dmList.items = conversations;
  dmList.has_more = false;
  scenario.routes.unshift(
    ...topics.flatMap((topic, n) => [
      {
        method: "GET",
        path: `/v1/topics/${topic.id}/messages`,
        answer: {
          json: { items: Array.from({ length: messages }, (_, k) => message(topic.conversation_id, n, k + 1, people[k % 2])), has_more: false },
        },
      },
      { method: "GET", path: `/v1/topics/${topic.id}/mentions`, answer: { json: { items: [] } } },
    ]),
    ...conversations.map((room, n) => {
      const other = room.other_agent_id
        ? { actor_type: "agent", actor_id: room.other_agent_id, actor_name: room.other_display_name }
        : { actor_type: "human", actor_id: room.other_user_id, actor_name: room.other_display_name };
      return historyRoute(
        room.id,
        Array.from({ length: messages }, (_, k) => message(room.id, count + n, k + 1, k % 3 === 2 ? own : other)),
      );
    }),
  );
  return { topics: topics.map((topic) => topic.title), conversations: conversations.map((room) => room.other_display_name) };
}
