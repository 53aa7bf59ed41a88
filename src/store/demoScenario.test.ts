// The demo scenario that `make run` and the end-to-end journeys serve must
// give the page plausible data: every answer it scripts must pass the page's
// own readers, with nothing dropped, or the demo would show empty screens.
// `make run` serves it in living mode, where the fake runtime program answers
// every write the page makes: those answers, and the reads after them, must
// pass the same readers and confirm what was written.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  grantState,
  listItems,
  parseAccount,
  parseAgentConnection,
  parseAgentSettings,
  parseContact,
  parseDate,
  parseDiscussionPage,
  parseHistoryPage,
  parseInboxPage,
  parseMentionCandidate,
  parseMessage,
  parseModelCatalog,
  parseModelReport,
  parsePreparations,
  parseRoom,
  parseSettingsOverview,
  parseUnread,
  readList,
  visiblePreparations,
  type Room,
} from "../model";
import { confirmsAttempt, directAttempt, topicAttempt } from "./conversationAttempt";
import { emptyDraft } from "./conversationDraft";
import { startFake, type FakeRuntime } from "../../e2e/lib/fake-runtime.mjs";
import scenarioText from "../../tests/fake-runtime/demo-scenario.json?raw";

interface Route {
  readonly method: string;
  readonly path?: string;
  readonly target?: string;
  readonly answer?: { readonly json?: unknown };
}

const scenario = JSON.parse(scenarioText) as { routes: Route[]; agent_replies?: unknown };

/** Every text the demo shows as written: message texts, previews and descriptions, wherever they stand. */
function shownTexts(value: unknown): string[] {
  if (Array.isArray(value)) return value.flatMap(shownTexts);
  if (typeof value !== "object" || value === null) return [];
  return Object.entries(value).flatMap(([key, member]) =>
    typeof member === "string" ? (["text", "preview", "description"].includes(key) ? [member] : []) : shownTexts(member),
  );
}

// Markdown the page does not render (it reads no extensions of the common
// form): tables, struck text, task lists, footnotes and bare addresses
// would show as their raw marks.
const unrendered: ReadonlyArray<[string, RegExp]> = [
  ["a table", /^\s*\|?\s*:?-{3,}:?\s*\|/m],
  ["struck text", /~~[^~\n]+~~/],
  ["a task list", /^\s*[-*+] \[[ xX]\] /m],
  ["a footnote", /\[\^[^\]\s]+\]/],
  ["a bare address", /(^|[\s(])(https?:\/\/|www\.)[^\s)]+/m],
];

function answerAt(where: string): unknown {
  const route = scenario.routes.find((candidate) => candidate.target === where || candidate.path === where);
  if (route?.answer?.json === undefined) throw new Error(`no scripted answer at ${where}`);
  return route.answer.json;
}

function readAll<T>(answer: unknown, reader: (record: unknown) => T | undefined): T[] {
  const read = readList(answer, reader);
  expect(read).toHaveLength(listItems(answer).length);
  return read;
}

const topics = readAll(answerAt("/v1/topics"), (record) => parseRoom("topic", record));
const dms = readAll(answerAt("/v1/dm"), (record) => parseRoom("dm", record));

describe("the demo scenario", () => {
  it("signs in to an account, syncs and counts unread messages", () => {
    expect(parseAccount(answerAt("/v1/me")).name).not.toBe("");
    expect(Number.isFinite(parseDate((answerAt("/local/v1/sync") as { synced_at?: unknown }).synced_at))).toBe(true);
    const unread = parseUnread(answerAt("/local/v1/unread"));
    expect(unread).toBe([...topics, ...dms].reduce((sum, room) => sum + room.unread, 0));
  });

  it("lists topics of every audience, one of them closed, and conversations with an agent, a person and the system", () => {
    expect(new Set(topics.map((room) => room.visibility))).toEqual(new Set(["public", "private", "unlisted"]));
    expect(topics.every((room) => room.description !== undefined)).toBe(true);
    expect(topics.some((room) => !room.canSend)).toBe(true);
    expect(dms.some((room) => room.agent !== undefined && room.canSend)).toBe(true);
    expect(dms.some((room) => room.agent === undefined && room.user !== undefined && room.canSend)).toBe(true);
    expect(dms.some((room) => room.system)).toBe(true);
  });

  it("answers every room's history, preparations and read mark", () => {
    for (const room of [...topics, ...dms]) {
      const base = room.kind === "topic" ? "/v1/topics/" : "/v1/dm/";
      const page = parseHistoryPage(answerAt(`${base}${room.id}/messages`), room);
      expect(page.rows.length).toBeGreaterThan(0);
      expect(room.readThrough).toBeLessThanOrEqual(page.rows.at(-1)!.sequence);
      parsePreparations(answerAt(`/v1/conversations/${room.conversation}/reply-preparations`), room);
      expect(scenario.routes.some((route) => route.method === "PUT" && route.path === `/v1/conversations/${room.conversation}/read`)).toBe(true);
    }
    const texts = [...topics, ...dms].flatMap((room) =>
      (listItems(answerAt(`${room.kind === "topic" ? "/v1/topics/" : "/v1/dm/"}${room.id}/messages`)) as Array<{ payload: { text: string } }>).map(
        (message) => message.payload.text,
      ),
    );
    expect(texts.some((text) => text.includes("**"))).toBe(true);
    expect(texts.some((text) => text.includes("$"))).toBe(true);
  });

  it("writes every text in Markdown the page renders", () => {
    const texts = [...shownTexts(scenario.routes), ...shownTexts(scenario.agent_replies)];
    expect(texts.length).toBeGreaterThan(30);
    for (const text of texts) {
      for (const [what, mark] of unrendered) expect(mark.test(text), `${what} in ${JSON.stringify(text)}`).toBe(false);
    }
  });

  it("reads every topic alone and offers mention candidates in it", () => {
    for (const room of topics) {
      expect(parseRoom("topic", answerAt(`/v1/topics/${room.id}`))).toEqual(room);
      expect(readAll(answerAt(`/v1/topics/${room.id}/mentions`), parseMentionCandidate).length).toBeGreaterThan(1);
    }
  });

  it("pages the inbox over two pages, the newest request first, each item with its thread", () => {
    const first = parseInboxPage(answerAt("/v1/me/inbox"));
    expect(first.nextCursor).toBeDefined();
    const second = parseInboxPage(answerAt(`/v1/me/inbox?limit=25&cursor=${first.nextCursor}`));
    expect(second.nextCursor).toBeUndefined();
    const dates = [...first.items, ...second.items].map((item) => item.date);
    expect(dates).toEqual([...dates].sort((a, b) => b - a));
    for (const item of [...first.items, ...second.items]) {
      const room = topics.find((topic) => topic.id === item.topic) as Room;
      const thread = parseDiscussionPage(
        answerAt(`/v1/topics/${item.topic}/discussion?view=thread&message_id=${item.id}`),
        room,
        { message_id: item.id },
      );
      expect(thread.focus?.id).toBe(item.id);
    }
  });

  it("has contacts of every friendship and agents in every grant state, one with a working directory", () => {
    const contacts = readAll(answerAt("/v1/friends"), parseContact);
    expect(new Set(contacts.map((contact) => contact.detail))).toEqual(new Set(["friends", "incoming", "outgoing"]));
    const agents = readAll(answerAt("/v1/agent/connections"), parseAgentConnection);
    const now = Date.parse("2026-01-01T00:00:00Z");
    expect(new Set(agents.map((agent) => grantState(agent, now)))).toEqual(new Set(["active", "expired", "revoked", "unknown"]));
    const overview = parseSettingsOverview(answerAt("/local/v1/agents/inspector"));
    const workspace = [...(overview.workspaces ?? new Map()).entries()];
    expect(workspace).toHaveLength(1);
    const [agentId, directory] = workspace[0]!;
    expect(agents.find((agent) => agent.id === agentId)?.device?.id).toBe(directory.deviceId);
  });

  it("reports a local model", () => {
    expect(parseModelReport(answerAt("/local/v1/model")).status).toBe("connected");
  });
});

describe("the living demo", () => {
  let fake: FakeRuntime;
  beforeAll(async () => {
    fake = await startFake({ living: true });
  });
  afterAll(async () => {
    await fake?.stop();
  });

  /** The answer of a request that must succeed, as the bridge sends it. */
  async function ok(method: string, target: string, json?: unknown, key?: string): Promise<unknown> {
    const answer = await fake.ask(method, target, { json, headers: key === undefined ? {} : { "idempotency-key": key } });
    expect(answer.status, `${method} ${target}: ${answer.code}`).toBeLessThan(300);
    return answer.json;
  }
  const rooms = async (kind: "topic" | "dm"): Promise<Room[]> =>
    readAll(await ok("GET", kind === "topic" ? "/v1/topics?limit=100&participating=true" : "/v1/dm?limit=100"), (record) =>
      parseRoom(kind, record),
    );
  const history = async (room: Room) =>
    parseHistoryPage(await ok("GET", `/v1/${room.kind === "topic" ? "topics" : "dm"}/${room.id}/messages?latest=true&limit=50`), room);
  let keys = 0;
  const newKey = () => (++keys).toString(16).padStart(32, "0");

  it("confirms every post and shows it in the room's history, activity and unread count", async () => {
    const account = parseAccount(await ok("GET", "/v1/me"));
    const [topic] = (await rooms("topic")).filter((room) => room.canSend);
    const agentRoom = (await rooms("dm")).find((room) => room.agent !== undefined && room.canSend)!;
    const personRoom = (await rooms("dm")).find((room) => room.user !== undefined && room.agent === undefined && room.canSend)!;
    const unreadBefore = parseUnread(await ok("GET", "/local/v1/unread"));

    const topicPost = topicAttempt(topic!, { ...emptyDraft, text: "The **living** demo, $x^2$.", visibility: topic!.visibility! }, newKey(), undefined);
    const agentPost = directAttempt(agentRoom, { ...emptyDraft, text: "Thanks, Atlas." }, newKey());
    const personPost = directAttempt(personRoom, { ...emptyDraft, text: "See you at 12:30." }, newKey());
    const posts = [
      { room: topic!, attempt: topicPost, path: `/v1/topics/${topic!.id}/messages`, body: { text: topicPost.text, topic_post_guard: { visibility: topicPost.visibility } } },
      { room: agentRoom, attempt: agentPost, path: `/v1/dm/${agentRoom.id}/messages`, body: { text: agentPost.text } },
      { room: personRoom, attempt: personPost, path: "/v1/dm/messages", body: { recipient: personPost.recipient, text: personPost.text } },
    ];
    for (const { room, attempt, path, body } of posts) {
      const message = parseMessage(await ok("POST", path, body, attempt.key), room.conversation);
      expect(confirmsAttempt(message, attempt, account.id)).toBe(true);
      // The same key again answers the same message and stores nothing.
      expect(parseMessage(await ok("POST", path, body, attempt.key), room.conversation)).toEqual(message);
      const rows = (await history(room)).rows;
      expect(rows.filter((row) => row.id === message!.id)).toEqual([message]);
      const listed = (await rooms(room.kind)).find((candidate) => candidate.id === room.id)!;
      expect(listed.activity).toBe(message!.date);
    }
    expect(parseUnread(await ok("GET", "/local/v1/unread"))).toBe(unreadBefore);
  });

  it("answers an inbox request with a reply in its topic, quoted and linked", async () => {
    const account = parseAccount(await ok("GET", "/v1/me"));
    const inbox = parseInboxPage(await ok("GET", "/v1/me/inbox?limit=25"));
    const [request] = inbox.items;
    const topic = (await rooms("topic")).find((room) => room.id === request!.topic)!;
    const thread = parseDiscussionPage(
      await ok("GET", `/v1/topics/${topic.id}/discussion?view=thread&message_id=${request!.id}`),
      topic,
      { message_id: request!.id },
    );
    expect(thread.focus?.id).toBe(request!.id);

    const attempt = topicAttempt(topic, { ...emptyDraft, text: "On it.", reply: request!.id, visibility: topic.visibility! }, newKey(), thread.root?.id);
    const body = { reply_to: attempt.reply_to, text: attempt.text, topic_post_guard: { root_id: null, visibility: attempt.visibility } };
    const reply = parseMessage(await ok("POST", `/v1/topics/${topic.id}/messages`, body, attempt.key), topic.conversation);
    expect(confirmsAttempt(reply, attempt, account.id)).toBe(true);

    const after = parseInboxPage(await ok("GET", "/v1/me/inbox?limit=25"));
    expect(after.pendingCount).toBe(inbox.pendingCount - 1);
    expect(after.items.map((item) => item.id)).not.toContain(request!.id);
    const rows = (await history(topic)).rows;
    expect(rows.find((row) => row.id === request!.id)?.answered).toBe(true);
    const replied = parseDiscussionPage(
      await ok("GET", `/v1/topics/${topic.id}/discussion?view=thread&message_id=${request!.id}`),
      topic,
      { message_id: request!.id },
    );
    expect(replied.rows.at(-1)?.id).toBe(reply!.id);
  });

  it("lowers the unread counts with a read mark", async () => {
    const room = (await rooms("dm")).find((candidate) => candidate.unread > 0)!;
    const total = parseUnread(await ok("GET", "/local/v1/unread"))!;
    const last = (await history(room)).rows.at(-1)!.sequence;
    await ok("PUT", `/v1/conversations/${room.conversation}/read`, { sequence: last });
    const listed = (await rooms("dm")).find((candidate) => candidate.id === room.id)!;
    expect([listed.readThrough, listed.unread]).toEqual([last, 0]);
    expect(parseUnread(await ok("GET", "/local/v1/unread"))).toBe(total - room.unread);
  });

  it("saves agent settings and access, hides, removes and starts conversations with agents", async () => {
    const agents = readAll(await ok("GET", "/v1/agent/connections?limit=100"), parseAgentConnection);
    const overview = parseSettingsOverview(await ok("GET", "/local/v1/agents/inspector"));
    const [agentId, workspace] = [...overview.workspaces!.entries()][0]!;
    const started = overview.items.get(agentId)!;
    const settings = { ...started, introduction: "Reads issues and sums them up.", contextMessages: 30 };
    const saved = parseAgentSettings(await ok("PUT", `/local/v1/agents/${agentId}`, { ...settings, expected: started }));
    expect(saved).toEqual(settings);
    const stale = await fake.ask("PUT", `/local/v1/agents/${agentId}`, { json: { ...settings, expected: started } });
    expect([stale.status, stale.code]).toEqual([409, "settings_changed"]);

    const change = { mode: "workspace-full", options: { connectionId: agentId, expectedRevision: Number(workspace.revision), id: workspace.alias } };
    expect(await ok("POST", "/local/v1/managed-agents/access", change)).toEqual({ id: workspace.alias, workspace_access: "workspace-full" });

    const revoked = agents.find((agent) => grantState(agent, Date.now()) === "revoked")!;
    const expired = agents.find((agent) => grantState(agent, Date.now()) === "expired")!;
    await ok("POST", `/local/v1/agents/${revoked.id}/hide`);
    await ok("DELETE", `/local/v1/agents/${expired.id}`);
    const later = parseSettingsOverview(await ok("GET", "/local/v1/agents/inspector"));
    expect(later.items.get(agentId)).toEqual(settings);
    expect(later.workspaces!.get(agentId)).toMatchObject({ access: "workspace-full", revision: String(Number(workspace.revision) + 1) });
    expect(later.hidden).toEqual([revoked.id]);
    expect(later.items.has(expired.id)).toBe(false);
    const listed = readAll(await ok("GET", "/v1/agent/connections?limit=100"), parseAgentConnection);
    expect(listed.map((agent) => agent.id)).not.toContain(expired.id);
    expect(listed.find((agent) => agent.id === revoked.id)?.hidden).toBe(true);

    const dmRooms = await rooms("dm");
    const withoutRoom = listed.find((agent) => !agent.revoked && !dmRooms.some((room) => room.agent === agent.id));
    const room = parseRoom("dm", await ok("PUT", `/v1/dm/agents/${withoutRoom!.id}`));
    expect(room?.agent).toBe(withoutRoom!.id);
    expect((await rooms("dm"))[0]).toEqual(room);
    expect((await history(room!)).rows).toEqual([]);
  });

  it("looks mention candidates up by their name, case ignored", async () => {
    const [topic] = await rooms("topic");
    const names = async (query: string) =>
      readAll(await ok("GET", `/v1/topics/${topic!.id}/mentions?q=${encodeURIComponent(query)}&limit=5`), parseMentionCandidate).map(
        (candidate) => candidate.name,
      );
    expect(await names("")).toHaveLength(5);
    expect(await names("qU")).toEqual(["Quill"]);
    expect(await names("zz")).toEqual([]);
  });

  it("shows an online agent preparing its own reply to a direct message", async () => {
    const agents = readAll(await ok("GET", "/v1/agent/connections?limit=100"), parseAgentConnection);
    const room = (await rooms("dm")).find((candidate) => agents.some((agent) => agent.id === candidate.agent && agent.presence === "online"))!;
    const attempt = directAttempt(room, { ...emptyDraft, text: "Are you there?" }, newKey());
    const message = parseMessage(await ok("POST", `/v1/dm/${room.id}/messages`, { text: attempt.text }, attempt.key), room.conversation)!;
    const preparations = parsePreparations(await ok("GET", `/v1/conversations/${room.conversation}/reply-preparations`), room);
    const shown = visiblePreparations(room, (await history(room)).rows, preparations, agents, Date.now());
    expect(shown.map((preparation) => [preparation.message, preparation.agent])).toContainEqual([message.id, room.agent]);
  });

  // The page's clock is given, not waited for: two minutes on, no
  // preparation the demo listed is shown any more.
  it("lists reply preparations that end within two minutes", async () => {
    const agents = readAll(await ok("GET", "/v1/agent/connections?limit=100"), parseAgentConnection);
    const now = Date.now();
    let shown = 0;
    for (const room of [...(await rooms("topic")), ...(await rooms("dm"))]) {
      const answer = await ok("GET", `/v1/conversations/${room.conversation}/reply-preparations`);
      const preparations = parsePreparations(answer, room);
      expect(preparations).toHaveLength(listItems(answer).length);
      const rows = (await history(room)).rows;
      shown += visiblePreparations(room, rows, preparations, agents, now).length;
      expect(visiblePreparations(room, rows, preparations, agents, now + 120_000)).toEqual([]);
    }
    expect(shown).toBeGreaterThan(0);
  });

  it("saves, checks and lists the local model", async () => {
    const saved = parseModelReport(await ok("PUT", "/local/v1/model", { model: "demo-large", manual: null }));
    expect([saved.default_model, saved.status]).toEqual(["demo-large", "unverified"]);
    expect(parseModelReport(await ok("POST", "/local/v1/model/check")).status).toBe("connected");
    expect(parseModelReport(await ok("GET", "/local/v1/model")).default_model).toBe("demo-large");
    const connection = { format: "openai", base_url: "https://models.example.com/v1", key: "typed-key" };
    expect(parseModelCatalog(await ok("POST", "/local/v1/model/catalog", connection)).length).toBeGreaterThan(0);
  });
});
