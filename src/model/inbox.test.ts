import { describe, expect, it } from "vitest";
import { parseInboxPage, parseUnread } from "./inbox";
import { INVALID, failureOf, makeId } from "./testFixtures";

const TOPIC = makeId("topic", 1);

function item(n: number, overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    message_id: makeId("msg", n),
    topic_id: TOPIC,
    topic_title: "Plans",
    actor_name: "Ann",
    actor_type: "human",
    preview: `  can you\n\n look at ${n}?\u0007 `,
    created_at: "2024-03-05T10:20:30Z",
    ...overrides,
  };
}

function items(count: number): Record<string, unknown>[] {
  return Array.from({ length: count }, (_, index) => item(index + 1));
}

function page(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return { items: items(2), pending_count: 5, has_more: true, next_cursor: "c2", ...overrides };
}

describe("parseInboxPage", () => {
  it("reads a page with its cursor", () => {
    expect(parseInboxPage(page())).toStrictEqual({
      items: [1, 2].map((n) => ({
        id: makeId("msg", n),
        topic: TOPIC,
        title: "Plans",
        actorName: "Ann",
        actorType: "human",
        preview: `can you look at ${n}?`,
        date: Date.UTC(2024, 2, 5, 10, 20, 30),
      })),
      pendingCount: 5,
      nextCursor: "c2",
    });
  });

  it("ignores the cursor of the last page, even a blank one", () => {
    const last = parseInboxPage(page({ has_more: false, next_cursor: "   " }));
    expect(last).not.toHaveProperty("nextCursor");
  });

  it.each([
    ["25 items", { items: items(25), pending_count: 25 }],
    ["an empty last page", { items: [], pending_count: 0, has_more: false }],
    ["a cursor of 1,024 units", { next_cursor: "\u{1f600}".repeat(512) }],
    ["an empty preview", { items: [item(1, { preview: "" })] }],
  ])("accepts %s", (_name, overrides) => {
    expect(() => parseInboxPage(page(overrides))).not.toThrow();
  });

  it.each([
    ["26 items", { items: items(26), pending_count: 30 }],
    ["more items than pending", { items: items(3), pending_count: 2 }],
    ["no item while more follow", { items: [], pending_count: 0 }],
    ["more follow without a cursor", { next_cursor: undefined }],
    ["more follow with a blank cursor", { next_cursor: " \t " }],
    ["a cursor of 1,025 units", { next_cursor: "a".repeat(1025) }],
    ["a cursor with a control", { next_cursor: "c\u00852" }],
    ["a pending count as text", { pending_count: "5" }],
    ["a negative pending count", { pending_count: -1 }],
    ["has_more missing", { has_more: undefined }],
    ["items that are not a list", { items: {} }],
    ["a repeated message id", { items: [item(1), item(1)] }],
    ["an item of a malformed topic", { items: [item(1, { topic_id: "topic_1" })] }],
    ["an item without title", { items: [item(1, { topic_title: "\u202e" })] }],
    ["an item without actor name", { items: [item(1, { actor_name: "" })] }],
    ["an item of another actor type", { items: [item(1, { actor_type: "system" })] }],
    ["an item without preview", { items: [item(1, { preview: null })] }],
    ["an item with an unreadable date", { items: [item(1, { created_at: "March 5" })] }],
  ])("fails on %s", (_name, overrides) => {
    expect(failureOf(() => parseInboxPage(page(overrides)))).toStrictEqual(INVALID);
  });

  it("fails on a bare array", () => {
    expect(failureOf(() => parseInboxPage(items(1)))).toStrictEqual(INVALID);
  });

  it("cuts a long preview to 160 code points", () => {
    const read = parseInboxPage(page({ items: [item(1, { preview: "\u{1f600} ".repeat(200) })] }));
    expect([...(read.items[0]?.preview ?? "")]).toHaveLength(160);
  });
});

describe("parseUnread", () => {
  it.each([
    [{ unread_count: 4 }, 4],
    [{ unread_count: -1 }, 0],
    [{ unread_count: 2.5, unread: true }, 0],
    [{ unread: true }, 1],
    [{ unread: false }, 0],
    [{ unread_count: "4", unread: true }, 1],
    [{ unread_count: "4" }, undefined],
    [null, undefined],
    [[{ unread: true }], undefined],
  ])("%j reads as %s", (answer, expected) => {
    expect(parseUnread(answer)).toBe(expected);
  });
});
