// Scenario pieces shared by the direct-conversation and inbox journeys and
// the conversation rendering benchmark: they start from the demo scenario
// and put their own routes in front (the first matching route answers).
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { demoScenario } from "./lib/harness.mjs";

export function loadDemo() {
  return JSON.parse(readFileSync(demoScenario, "utf8"));
}

export function routeOf(scenario, path) {
  return scenario.routes.find((route) => route.path === path || route.target === path);
}

/** The signed-in account of a scenario: its id and name. */
export function accountOf(scenario) {
  const answer = routeOf(scenario, "/v1/me").answer.json;
  return { id: answer.actor.id, name: answer.user.display_name };
}

/** The first listed agent conversation that accepts messages. */
export function agentConversationOf(scenario) {
  const room = routeOf(scenario, "/v1/dm").answer.json.items.find((item) => item.other_agent_id && item.can_send && !item.is_system);
  if (!room) throw new Error("the scenario lists no agent conversation to write to");
  return room;
}

export const historyPath = (conversation) => `/v1/dm/${conversation}/messages`;

/** The messages a scenario holds for a direct conversation (a copy). */
export function historyOf(scenario, conversation) {
  const route = routeOf(scenario, historyPath(conversation));
  return route ? structuredClone(route.answer.json.items) : [];
}

export function messageId(n) {
  return `msg_${n.toString(16).padStart(32, "0")}`;
}

/** A message as the service records it, written by the signed-in person. */
export function ownMessage(conversation, account, sequence, text, minute = 0) {
  return {
    conversation_id: conversation,
    message_id: messageId(0xc0de00 + sequence),
    sequence,
    actor_name: account.name,
    actor_type: "human",
    actor_id: account.id,
    payload: { text },
    created_at: `2025-05-15T09:${String(minute).padStart(2, "0")}:00Z`,
  };
}

/** A message of an agent. */
export function agentMessage(conversation, agent, sequence, text, minute = 0) {
  return {
    conversation_id: conversation,
    message_id: messageId(0xa9e000 + sequence),
    sequence,
    actor_name: agent.name,
    actor_type: "agent",
    actor_id: agent.id,
    payload: { text },
    created_at: `2025-05-15T08:${String(minute % 60).padStart(2, "0")}:00Z`,
  };
}

export function historyRoute(conversation, items) {
  return { method: "GET", path: historyPath(conversation), answer: { json: { items, has_more: false } } };
}

/**
 * Puts agent conversations in front of the scenario's list (changing it),
 * each `{ id, title, text }` holding `count` messages of the listed agent
 * conversation's agent, whose texts `text(sequence)` gives, all read.
 */
export function addConversations(scenario, rooms, count) {
  const template = agentConversationOf(scenario);
  const agent = { id: template.other_agent_id, name: template.other_display_name };
  const list = routeOf(scenario, "/v1/dm").answer.json;
  list.items = [
    ...rooms.map((room) => ({ ...template, id: room.id, other_display_name: room.title, unread_count: 0, last_read_sequence: count })),
    ...list.items,
  ];
  for (const room of rooms) {
    const items = Array.from({ length: count }, (_, index) => agentMessage(room.id, agent, index + 1, room.text(index + 1), index));
    scenario.routes.unshift(
      historyRoute(room.id, items),
      { method: "GET", path: `/v1/conversations/${room.id}/reply-preparations`, answer: { json: { items: [] } } },
      { method: "PUT", path: `/v1/conversations/${room.id}/read`, answer: { json: { ok: true } } },
    );
  }
  return scenario;
}

/** Writes a scenario next to the run's other files and returns its path. */
export function writeScenario(folder, name, scenario) {
  const file = join(folder, `${name}.json`);
  writeFileSync(file, JSON.stringify(scenario));
  return file;
}

/** Text that must wrap or scroll inside its own box, never widen the page. */
export const stressText = [
  "A long word: Donaudampfschifffahrtsgesellschaftskapitänswitwenrentenversicherungsanstaltsdirektorinnenstellvertretung.",
  "",
  "A long address: https://quendral.example/releases/2.4/notes/an-extremely-long-path-segment-that-goes-on-and-on-without-a-single-break?query=and-more-text-that-keeps-going",
  "",
  "A wide formula:",
  "",
  "$$",
  "\\sum_{i=1}^{n} \\left( a_i b_i + c_i d_i + e_i f_i + g_i h_i + k_i l_i + m_i n_i + p_i q_i + r_i s_i + t_i u_i + v_i w_i \\right) = \\prod_{j=1}^{m} \\left( x_j + y_j + z_j \\right)",
  "$$",
  "",
  "And one in the text that cannot break: $\\left( a_1 b_1 c_1 d_1 e_1 f_1 g_1 h_1 k_1 l_1 m_1 n_1 p_1 q_1 r_1 s_1 t_1 u_1 v_1 w_1 x_1 y_1 z_1 a_2 b_2 c_2 d_2 e_2 f_2 g_2 h_2 k_2 l_2 m_2 n_2 p_2 q_2 r_2 s_2 t_2 u_2 v_2 w_2 x_2 y_2 z_2 \\right)$ done.",
  "",
  "```",
  "a code line that is much wider than the message column, so the block scrolls sideways inside itself: 0123456789 0123456789 0123456789",
  "```",
].join("\n");

/**
 * WebDriver names an element by the key "element-6066-11e4-a52e-4f735466cecf";
 * the page's `elements` reads each found element's one value whatever its
 * key, so finding works whichever key the shared verbs expect.
 */
export function findElementsByValue(page) {
  page.elements = async (css) => {
    const found = await page.session("POST", "/elements", { using: "css selector", value: css });
    return found.map((entry) => Object.values(entry)[0]);
  };
}
