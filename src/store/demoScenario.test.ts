// The demo scenario that `make run` and the end-to-end journeys serve must
// give the page plausible data: every answer it scripts must pass the page's
// own readers, with nothing dropped, or the demo would show empty screens.

import { describe, expect, it } from "vitest";
import {
  grantState,
  listItems,
  parseAccount,
  parseAgentConnection,
  parseContact,
  parseDate,
  parseDiscussionPage,
  parseHistoryPage,
  parseInboxPage,
  parseMentionCandidate,
  parseModelReport,
  parsePreparations,
  parseRoom,
  parseSettingsOverview,
  parseUnread,
  readList,
  type Room,
} from "../model";
import scenarioText from "../../tests/fake-runtime/demo-scenario.json?raw";

interface Route {
  readonly method: string;
  readonly path?: string;
  readonly target?: string;
  readonly answer?: { readonly json?: unknown };
}

const scenario = JSON.parse(scenarioText) as { routes: Route[] };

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

  it("reads every topic alone and offers mention candidates in it", () => {
    for (const room of topics) {
      expect(parseRoom("topic", answerAt(`/v1/topics/${room.id}`))).toEqual(room);
      expect(readAll(answerAt(`/v1/topics/${room.id}/mentions`), parseMentionCandidate).length).toBeGreaterThan(1);
    }
  });

  it("pages the inbox over two pages, each item with its thread", () => {
    const first = parseInboxPage(answerAt("/v1/me/inbox"));
    expect(first.nextCursor).toBeDefined();
    const second = parseInboxPage(answerAt(`/v1/me/inbox?limit=25&cursor=${first.nextCursor}`));
    expect(second.nextCursor).toBeUndefined();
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
