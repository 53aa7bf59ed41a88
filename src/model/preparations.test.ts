import { describe, expect, it } from "vitest";
import { parsePreparations, visiblePreparations } from "./preparations";
import type { Preparation, Room, TimelineMessage } from "./records";
import { INVALID, failureOf, makeId } from "./testFixtures";

const CONV = makeId("conv", 1);
const AGENT = makeId("agtc", 2);
const OTHER_AGENT = makeId("agtc", 3);
const NOW = Date.UTC(2024, 5, 1);
const LATER = "2024-06-01T00:05:00Z";
const room = { kind: "dm", conversation: CONV } as const;

function element(n: number, overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    message_id: makeId("msg", n),
    agent_id: AGENT,
    agent_name: "Scout",
    expires_at: LATER,
    ...overrides,
  };
}

describe("parsePreparations", () => {
  it("reads preparations against the room", () => {
    expect(parsePreparations({ items: [element(1, { conversation_id: CONV, conversation_kind: "dm" })] }, room)).toStrictEqual([
      { kind: "dm", conversation: CONV, message: makeId("msg", 1), agent: AGENT, name: "Scout", expires: Date.parse(LATER) },
    ]);
  });

  it.each([
    ["a malformed message id", { message_id: "msg_1" }],
    ["a person as agent", { agent_id: makeId("usr", 1) }],
    ["no agent name", { agent_name: " " }],
    ["no expiry", { expires_at: null }],
    ["another conversation", { conversation_id: makeId("conv", 9) }],
    ["another kind", { conversation_kind: "topic" }],
  ])("drops an element with %s", (_name, overrides) => {
    expect(parsePreparations([element(1, overrides), element(2)], room).map((p) => p.message)).toEqual([makeId("msg", 2)]);
  });

  it("drops a repeated pair but keeps the same message for another agent", () => {
    const read = parsePreparations([element(1), element(1), element(1, { agent_id: OTHER_AGENT })], room);
    expect(read.map((p) => p.agent)).toEqual([AGENT, OTHER_AGENT]);
  });

  it("a pair counts only once an element with it stayed", () => {
    const read = parsePreparations([element(1, { agent_name: "" }), element(1)], room);
    expect(read).toHaveLength(1);
  });

  it("looks only at the first 20 of 25 elements, even when some are dropped", () => {
    const answer = Array.from({ length: 25 }, (_, i) => element(i + 1, i === 0 ? { agent_name: "" } : {}));
    const read = parsePreparations(answer, room);
    expect(read).toHaveLength(19);
    expect(read.at(-1)?.message).toBe(makeId("msg", 20));
  });

  it("fails on an answer that is no list", () => {
    expect(failureOf(() => parsePreparations({ preparations: [] }, room))).toStrictEqual(INVALID);
  });
});

describe("visiblePreparations", () => {
  const MSG = makeId("msg", 1);
  const agentRoom: Pick<Room, "kind" | "conversation" | "system" | "topicState" | "agent"> = {
    kind: "dm",
    conversation: CONV,
    system: false,
    agent: AGENT,
  };
  const rows: Pick<TimelineMessage, "id" | "actorType" | "actor" | "replyTo">[] = [{ id: MSG, actorType: "human" }];
  const preparation: Preparation = { kind: "dm", conversation: CONV, message: MSG, agent: AGENT, name: "Scout", expires: NOW + 1 };
  const active = { id: AGENT, revoked: false, expires: NOW + 10 };

  it("shows a live preparation for a shown message", () => {
    expect(visiblePreparations(agentRoom, rows, [preparation], [active], NOW)).toEqual([preparation]);
  });

  it.each([
    ["the system room", { room: { ...agentRoom, system: true } }],
    ["a closed topic", { room: { ...agentRoom, kind: "topic" as const, topicState: "closed" } }],
    ["an expired preparation", { preparation: { ...preparation, expires: NOW } }],
    ["another conversation", { preparation: { ...preparation, conversation: makeId("conv", 9) } }],
    ["another kind", { preparation: { ...preparation, kind: "topic" as const } }],
    ["another agent than the room's", { preparation: { ...preparation, agent: OTHER_AGENT } }],
    ["a message not shown", { preparation: { ...preparation, message: makeId("msg", 9) } }],
    ["a revoked agent", { connections: [{ ...active, revoked: true }] }],
    ["an expired agent", { connections: [{ ...active, expires: NOW }] }],
    ["an answer already there", { rows: [...rows, { id: makeId("msg", 2), actorType: "agent", actor: AGENT, replyTo: MSG }] }],
  ])("hides it for %s", (_name, change) => {
    const shownRoom = "room" in change ? change.room : agentRoom;
    const shownRows = "rows" in change ? change.rows : rows;
    const shownPreparation = "preparation" in change ? change.preparation : preparation;
    const connections = "connections" in change ? change.connections : [active];
    expect(visiblePreparations(shownRoom, shownRows, [shownPreparation], connections, NOW)).toEqual([]);
  });

  it("keeps it for an open topic, an unlisted agent, an unknown grant, or another agent's answer", () => {
    const topic = { kind: "topic" as const, conversation: CONV, system: false, topicState: "open" };
    const topicPreparation = { ...preparation, kind: "topic" as const };
    const answeredByOther = [...rows, { id: makeId("msg", 2), actorType: "agent", actor: OTHER_AGENT, replyTo: MSG }];
    expect(visiblePreparations(topic, answeredByOther, [topicPreparation], [], NOW)).toHaveLength(1);
    expect(visiblePreparations(topic, rows, [topicPreparation], [{ ...active, expires: Number.NaN }], NOW)).toHaveLength(1);
  });
});
