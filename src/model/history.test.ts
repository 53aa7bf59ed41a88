import { describe, expect, it } from "vitest";
import { parseDiscussionPage, parseHistoryPage } from "./history";
import { INVALID, failureOf, makeId, messageAt } from "./testFixtures";

const CONV = makeId("conv", 1);
const TOPIC = makeId("topic", 2);
const AGENT = makeId("agtc", 3);
const dmRoom = { kind: "dm", conversation: CONV } as const;
const topicRoom = { kind: "topic", conversation: CONV } as const;

function rows(count: number, from = 1): Record<string, unknown>[] {
  return Array.from({ length: count }, (_, index) => messageAt(CONV, from + index));
}

describe("parseHistoryPage", () => {
  it("reads rows, revision and presence", () => {
    const page = parseHistoryPage(
      {
        conversation_id: CONV,
        items: rows(3),
        cleared_through_sequence: 2,
        agent_presence: { [AGENT]: "online", [makeId("usr", 1)]: "online", __proto__x: "offline" },
      },
      dmRoom,
    );
    expect(page.rows.map((row) => row.sequence)).toEqual([1, 2, 3]);
    expect(page.revision).toBe(2);
    expect([...(page.presence ?? [])]).toEqual([[AGENT, "online"]]);
  });

  it("reads a bare array with revision 0 and no presence", () => {
    const page = parseHistoryPage(rows(2), topicRoom);
    expect(page.revision).toBe(0);
    expect(page).not.toHaveProperty("presence");
  });

  it("takes the topic's deletion revision", () => {
    expect(parseHistoryPage({ items: [], message_deletion_revision: 5, history_revision: 9 }, topicRoom).revision).toBe(5);
  });

  it("reads unknown presence values as unknown", () => {
    const page = parseHistoryPage({ items: [], agent_presence: { [AGENT]: "busy" } }, dmRoom);
    expect(page.presence?.get(AGENT)).toBe("unknown");
  });

  it("accepts 50 rows", () => {
    expect(parseHistoryPage({ items: rows(50) }, dmRoom).rows).toHaveLength(50);
  });

  it.each([
    ["51 rows", { items: rows(51) }],
    ["two rows of the same sequence", { items: [messageAt(CONV, 1), messageAt(CONV, 1, { message_id: makeId("msg", 99) })] }],
    ["a falling sequence", { items: [messageAt(CONV, 2), messageAt(CONV, 1)] }],
    ["a repeated id", { items: [messageAt(CONV, 1), messageAt(CONV, 2, { message_id: makeId("msg", 1) })] }],
    ["a row of another conversation", { items: [messageAt(CONV, 1), messageAt(makeId("conv", 9), 2)] }],
    ["a row that does not read", { items: [messageAt(CONV, 1, { actor_name: "" })] }],
    ["another conversation id", { conversation_id: makeId("conv", 9), items: [] }],
    ["a null conversation id", { conversation_id: null, items: [] }],
    ["no items", { conversation_id: CONV }],
    ["items that are not a list", { items: {} }],
  ])("fails on %s", (_name, answer) => {
    expect(failureOf(() => parseHistoryPage(answer, dmRoom))).toStrictEqual(INVALID);
  });
});

describe("parseDiscussionPage", () => {
  const room = { id: TOPIC, conversation: CONV };
  const FOCUS = makeId("msg", 5);
  const request = { message_id: FOCUS };

  function topic(overrides: Record<string, unknown> = {}): Record<string, unknown> {
    return {
      id: TOPIC,
      conversation_id: CONV,
      title: "Plans",
      participant: true,
      state: "open",
      visibility: "public",
      last_read_sequence: 3,
      ...overrides,
    };
  }

  function answer(overrides: Record<string, unknown> = {}): Record<string, unknown> {
    return {
      topic: topic(),
      head_sequence: 10,
      root: messageAt(CONV, 2),
      focus: messageAt(CONV, 5),
      items: [messageAt(CONV, 5), messageAt(CONV, 7)],
      activities: [
        { root: messageAt(CONV, 2), first_unread_id: makeId("msg", 5), last_sequence: 9 },
        { root: messageAt(CONV, 1), first_unread_id: makeId("msg", 3), last_sequence: 4 },
      ],
      receipt: messageAt(CONV, 7),
      previous_cursor: "abc_DEF-1",
      next_cursor: "",
      ...overrides,
    };
  }

  function activities(count: number): Record<string, unknown>[] {
    return Array.from({ length: count }, (_, i) => ({
      root: messageAt(CONV, 1 + i),
      first_unread_id: FOCUS,
      last_sequence: 150 - i,
    }));
  }

  it("reads the thread", () => {
    const page = parseDiscussionPage(answer(), room, request);
    expect(page.room.id).toBe(TOPIC);
    expect(page.head).toBe(10);
    expect(page.root?.sequence).toBe(2);
    expect(page.focus?.id).toBe(FOCUS);
    expect(page.rows.map((row) => row.sequence)).toEqual([5, 7]);
    expect(page).not.toHaveProperty("activities");
  });

  it("accepts a thread without root whose focus is the requested message", () => {
    const page = parseDiscussionPage(answer({ root: null, activities: null, receipt: undefined, previous_cursor: null }), room, request);
    expect(page).not.toHaveProperty("root");
    expect(page.focus?.id).toBe(FOCUS);
  });

  it.each([
    ["a topic that does not read", { topic: topic({ participant: false }) }],
    ["another topic", { topic: topic({ id: makeId("topic", 9) }) }],
    ["another conversation", { topic: topic({ conversation_id: makeId("conv", 9) }) }],
    ["a topic without visibility", { topic: topic({ visibility: undefined }) }],
    ["a read mark above head", { topic: topic({ last_read_sequence: 11 }) }],
    ["a negative head", { head_sequence: -1 }],
    ["a row above head", { items: [messageAt(CONV, 11)] }],
    ["a focus above head", { focus: messageAt(CONV, 11) }],
    ["51 rows", { items: Array.from({ length: 51 }, (_, i) => messageAt(CONV, 3 + i)), head_sequence: 100 }],
    ["rows not increasing", { items: [messageAt(CONV, 7), messageAt(CONV, 5)] }],
    ["a repeated row id", { items: [messageAt(CONV, 5), messageAt(CONV, 7, { message_id: makeId("msg", 5) })] }],
    ["a row not after the root", { items: [messageAt(CONV, 2)] }],
    ["a quoted root", { root: messageAt(CONV, 2, { is_quote: true }) }],
    ["no root and a focus of another message", { root: null, focus: messageAt(CONV, 6) }],
    ["no root and no focus", { root: null, focus: null }],
    ["a root that does not read", { root: { message_id: "x" } }],
    ["activities that are not a list", { activities: {} }],
    ["an activity with a quoted root", { activities: [{ root: messageAt(CONV, 2, { is_quote: true }), first_unread_id: FOCUS, last_sequence: 3 }] }],
    ["an activity without first unread id", { activities: [{ root: messageAt(CONV, 2), last_sequence: 3 }] }],
    ["an activity ending before its root", { activities: [{ root: messageAt(CONV, 4), first_unread_id: FOCUS, last_sequence: 3 }] }],
    ["an activity ending above head", { activities: [{ root: messageAt(CONV, 4), first_unread_id: FOCUS, last_sequence: 11 }] }],
    [
      "activity ends not decreasing",
      {
        activities: [
          { root: messageAt(CONV, 1), first_unread_id: FOCUS, last_sequence: 4 },
          { root: messageAt(CONV, 2), first_unread_id: FOCUS, last_sequence: 4 },
        ],
      },
    ],
    [
      "a repeated activity root",
      {
        activities: [
          { root: messageAt(CONV, 2), first_unread_id: FOCUS, last_sequence: 6 },
          { root: messageAt(CONV, 2), first_unread_id: FOCUS, last_sequence: 4 },
        ],
      },
    ],
    ["51 activities", { activities: activities(51), head_sequence: 200 }],
    ["a receipt of another conversation", { receipt: messageAt(makeId("conv", 9), 3) }],
    ["a cursor with a slash", { next_cursor: "a/b" }],
    ["a cursor of 257 characters", { previous_cursor: "a".repeat(257) }],
    ["a cursor that is a number", { next_cursor: 5 }],
  ])("fails on %s", (_name, overrides) => {
    expect(failureOf(() => parseDiscussionPage(answer(overrides), room, request))).toStrictEqual(INVALID);
  });

  it("accepts 50 activities", () => {
    expect(() => parseDiscussionPage(answer({ activities: activities(50), head_sequence: 200 }), room, request)).not.toThrow();
  });

  it("accepts a cursor of 256 characters", () => {
    expect(() => parseDiscussionPage(answer({ next_cursor: "a".repeat(256) }), room, request)).not.toThrow();
  });
});
