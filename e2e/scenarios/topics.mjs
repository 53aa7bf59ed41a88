// Scenarios of the topics journeys, built on the demo scenario so that they
// follow its account, lists and answers:
//
// - `topicsScenario()` adds what writing in a topic needs: a mention lookup
//   in "Reading group: type systems" that offers Lena Sørensen, and the
//   service's answer to the reply the journey posts (`postedText`).
// - `afterReplyScenario(scenario)` is what the runtime serves once that reply
//   is recorded: the reading group's history holds it, and the next message
//   (`uncertainText`) is first answered 503 "request_unconfirmed", then
//   recorded when it is sent again.
// - Two more topics of 50 messages each: `markdownTopic` holds Markdown with
//   inline and display mathematics (and a long word, a long address and a
//   wide formula, which must wrap or scroll inside their own box), and
//   `plainTopic` the same number of plain-text messages of similar length.
//   The benchmark of a topic's first paint opens one after the other.
// - `markdownArrivalScenario(scenario)` is what the runtime serves once a
//   Markdown message (`arrivingText`) has arrived in the Markdown topic.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const top = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const demoScenario = join(top, "tests", "fake-runtime", "demo-scenario.json");

export const account = { id: "usr_5f1c0e7a2b9d4c68a1e3f0b7d2c9e481", name: "Mira Okafor" };
export const readingGroup = {
  id: "topic_4d7a0c3f6b9e2d5a8c1f4b7e0d3a6c9f",
  conversation: "conv_0c3f6a9d2b5e8c1f4a7d0b3e6c9f2a5d",
  title: "Reading group: type systems",
};
export const lena = { id: "usr_3c7e9a1b5d2f4a6c8e0b1d3f5a7c9e2b", name: "Lena Sørensen" };
/** What the journey writes: the mention it chooses, then a few words. */
export const postedText = `Thanks @${lena.name} for the notes`;
/** The journey's second message, whose first send is not confirmed. */
export const uncertainText = "Chapter 4 questions are in the shared doc";

export const markdownTopic = {
  id: "topic_6e9b2c5f8a1d4e7b0c3f6a9d2e5b8c1f",
  conversation: "conv_1d4a7e0b3c6f9a2d5e8b1c4f7a0d3e6b",
  title: "Numerical methods notebook",
};
export const plainTopic = {
  id: "topic_7f0c3d6a9b2e5f8c1d4a7b0e3f6c9d2a",
  conversation: "conv_2e5b8f1c4d7a0e3b6f9c2d5a8e1b4f7c",
  title: "Numerical methods notebook (plain text)",
};

const hex = (n) => n.toString(16).padStart(32, "0");

function markdownText(n) {
  const variants = [
    `## Step ${n}\n\nThe update is $x_{k+1} = x_k - \\frac{f(x_k)}{f'(x_k)}$, and it converges **quadratically** near a simple root.`,
    `Error bound for step ${n}:\n\n$$\\left| \\int_a^b f(x)\\,dx - \\sum_{i=0}^{n} w_i f(x_i) \\right| \\le \\frac{(b-a)^5}{2880} \\max_{\\xi} |f^{(4)}(\\xi)|$$`,
    `Checklist ${n}:\n\n1. scale the matrix\n2. pivot on the *largest* entry\n3. solve $LUx = b$\n\n> Keep the residual $\\|Ax - b\\|_2$ below $10^{-12}$.`,
    `Code for step ${n}:\n\n\`\`\`\ndef newton(f, df, x, steps=${n}):\n    for _ in range(steps):\n        x = x - f(x) / df(x)\n    return x\n\`\`\`\n\nSee https://numerics.quendral.example/notes/very/long/path/to/the/reference/that/must/wrap/inside/its/box?step=${n}`,
    `A wide one (${n}): $$\\begin{pmatrix} a_{11} & a_{12} & a_{13} & a_{14} & a_{15} & a_{16} & a_{17} & a_{18} & a_{19} & a_{1,10} \\\\ a_{21} & a_{22} & a_{23} & a_{24} & a_{25} & a_{26} & a_{27} & a_{28} & a_{29} & a_{2,10} \\end{pmatrix}$$ and a long word: Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichenhersteller${n}.`,
  ];
  return variants[n % variants.length];
}

function plainText(n) {
  const variants = [
    `Step ${n}. The update subtracts the function value over its slope, and it converges quickly near a simple root.`,
    `Error bound for step ${n}: the difference between the integral and the weighted sum stays below the fourth derivative's maximum.`,
    `Checklist ${n}: scale the matrix, pivot on the largest entry, solve the two triangular systems, keep the residual small.`,
    `Code for step ${n}: loop over the steps and move x by the function value over its slope, then return x at the end.`,
    `A wide one (${n}): a matrix of two rows and ten columns, and a long word that must wrap inside its own box when it is shown.`,
  ];
  return variants[n % variants.length];
}

function topicRecord(topic, description) {
  return {
    id: topic.id,
    conversation_id: topic.conversation,
    title: topic.title,
    description,
    type: "discussion",
    visibility: "public",
    state: "open",
    can_send: true,
    participant: true,
    participation_state: "active",
    owner_id: account.id,
    owner_display_name: account.name,
    participant_count: 3,
    message_count: 50,
    last_read_sequence: 50,
    unread_count: 0,
    message_deletion_revision: 0,
    created_at: "2025-03-01T09:00:00Z",
    last_message_at: "2025-03-20T17:00:00Z",
  };
}

function messages(topic, base, text) {
  return Array.from({ length: 50 }, (_, index) => {
    const sequence = index + 1;
    const agent = sequence % 3 === 0;
    return {
      conversation_id: topic.conversation,
      message_id: `msg_${hex(base + sequence)}`,
      sequence,
      actor_name: agent ? "Atlas" : sequence % 2 === 0 ? "Jonas Weber" : account.name,
      actor_type: agent ? "agent" : "human",
      actor_id: agent
        ? "agtc_1e4b7c0d3f6a9b2c5e8d1f4a7b0c3e6d"
        : sequence % 2 === 0 ? "usr_8a2d4e6f0b1c3d5e7f9a0b2c4d6e8f10" : account.id,
      ...(agent ? { sender_display_name: account.name } : {}),
      payload: { text: text(sequence) },
      created_at: `2025-03-${String(1 + Math.floor(index / 3)).padStart(2, "0")}T${String(8 + (index % 10)).padStart(2, "0")}:15:00Z`,
    };
  });
}

const routeJson = (method, path, json) => ({ method, path, answer: { json } });

/** The reading group's history as `scenario` answers it. */
export function readingGroupHistory(scenario) {
  return scenario.routes.find((route) => route.method === "GET" && route.path === `/v1/topics/${readingGroup.id}/messages`)
    .answer.json.items;
}

/** The reading group's description as `scenario` lists it. */
export function readingGroupDescription(scenario) {
  const list = scenario.routes.find((route) => route.method === "GET" && route.path === "/v1/topics");
  return list.answer.json.items.find((topic) => topic.id === readingGroup.id).description;
}

/** The service's record of the account's `nth` message (1 or 2) posted after the demo's history. */
export function ownMessage(scenario, nth, text, extra = {}) {
  const history = readingGroupHistory(scenario);
  const sequence = Math.max(0, ...history.map((message) => message.sequence)) + nth;
  return {
    conversation_id: readingGroup.conversation,
    message_id: `msg_${hex(0x7e5700 + nth)}`,
    sequence,
    actor_name: account.name,
    actor_type: "human",
    actor_id: account.id,
    payload: { text },
    created_at: `2025-06-15T10:0${nth}:00Z`,
    ...extra,
  };
}

function topicRoutes(topic, record, rows) {
  return [
    routeJson("GET", `/v1/topics/${topic.id}`, record),
    routeJson("GET", `/v1/topics/${topic.id}/messages`, { items: rows, has_more: false }),
    routeJson("GET", `/v1/conversations/${topic.conversation}/reply-preparations`, { items: [] }),
    routeJson("PUT", `/v1/conversations/${topic.conversation}/read`, { ok: true }),
  ];
}

/** The demo scenario with the mention lookup, the post's answer and the two 50-message topics. */
export function topicsScenario() {
  const scenario = JSON.parse(readFileSync(demoScenario, "utf8"));
  const markdownRecord = topicRecord(
    markdownTopic,
    "Worked steps of **Newton's method**, quadrature and $LU$ factorisation.\n\nEach entry is one step; the formulas are typeset.\n\nQuestions go at the end.\n\nCorrections welcome.",
  );
  const plainRecord = topicRecord(plainTopic, "The same steps as plain text.");
  const list = scenario.routes.find((route) => route.method === "GET" && route.path === "/v1/topics");
  list.answer.json.items.push(markdownRecord, plainRecord);

  scenario.routes.unshift(
    routeJson("GET", `/v1/topics/${readingGroup.id}/mentions`, {
      items: [{ id: lena.id, name: lena.name, type: "human", owner_display_name: "", online_status: "online" }],
    }),
    routeJson("POST", `/v1/topics/${readingGroup.id}/messages`, ownMessage(scenario, 1, postedText, {
      reply_request: { type: "human", id: lena.id, name: lena.name, online_status: "online" },
    })),
    ...topicRoutes(markdownTopic, markdownRecord, messages(markdownTopic, 0x10000, markdownText)),
    ...topicRoutes(plainTopic, plainRecord, messages(plainTopic, 0x20000, plainText)),
  );
  return scenario;
}

/** A Markdown message that arrives in the Markdown topic while it is open. */
export const arrivingText = "## Step 51\n\nThe residual is **below** $10^{-12}$ after $k = 4$ steps:\n\n- scale\n- pivot\n- solve $LUx = b$";

/**
 * `scenario` once `arrivingText` has arrived in the Markdown topic, as its
 * 51st message (by Jonas): the latest 50 are its history now.
 */
export function markdownArrivalScenario(scenario) {
  const next = structuredClone(scenario);
  const route = (path) => next.routes.find((candidate) => candidate.method === "GET" && candidate.path === path);
  const history = route(`/v1/topics/${markdownTopic.id}/messages`).answer.json;
  const arrived = { ...history.items.find((row) => row.actor_name === "Jonas Weber"), sequence: 51, message_id: `msg_${hex(0x10000 + 51)}` };
  history.items = [...history.items.slice(1), { ...arrived, payload: { text: arrivingText }, created_at: "2025-03-21T09:00:00Z" }];
  history.has_more = true;
  const listed = route("/v1/topics").answer.json.items.find((topic) => topic.id === markdownTopic.id);
  for (const record of [listed, route(`/v1/topics/${markdownTopic.id}`).answer.json]) {
    Object.assign(record, { message_count: 51, last_read_sequence: 51, last_message_at: "2025-03-21T09:00:00Z" });
  }
  return next;
}

/** `scenario` once the reply is recorded (see above). */
export function afterReplyScenario(scenario) {
  const next = structuredClone(scenario);
  const reply = next.routes.find((route) => route.method === "POST" && route.path === `/v1/topics/${readingGroup.id}/messages`);
  const second = ownMessage(next, 2, uncertainText);
  readingGroupHistory(next).push(reply.answer.json);
  delete reply.answer;
  reply.answers = [{ status: 503, error_code: "request_unconfirmed" }, { json: second }];
  return next;
}
