import { describe, expect, it } from "vitest";
import type { HistoryPage, TimelineMessage } from "../model/records";
import {
  KEPT_HISTORY_ROOMS, KEPT_HISTORY_UNITS, heldUnits, judgeHistoryPage, lastSequence, storeHistory, withPostedMessage,
} from "./conversationHistory";

function row(sequence: number, id = `msg_${sequence.toString(16).padStart(32, "0")}`): TimelineMessage {
  return { id, sequence, actorName: "Ann", actorType: "human", owner: "Ann", quote: false, answered: false, date: 0 };
}

function page(revision: number, sequences: readonly number[], presence?: ReadonlyMap<string, "online" | "offline" | "unknown">): HistoryPage {
  const result: HistoryPage = { rows: sequences.map((sequence) => row(sequence)), revision };
  return presence === undefined ? result : { ...result, presence };
}

const ONLINE = new Map([["agtc_00000000000000000000000000000001", "online" as const]]);
const OFFLINE = new Map([["agtc_00000000000000000000000000000001", "offline" as const]]);

describe("judgeHistoryPage", () => {
  it.each<[string, HistoryPage, HistoryPage | undefined, number, boolean, { stored: boolean; accepted: boolean; drop: boolean }]>([
    ["first page of the listed revision", page(2, [1, 2]), undefined, 2, false, { stored: true, accepted: true, drop: false }],
    ["first page beyond the listed revision", page(3, [1]), undefined, 2, true, { stored: true, accepted: true, drop: true }],
    ["a page older than the listed room", page(1, [1, 2, 3]), undefined, 2, false, { stored: false, accepted: false, drop: false }],
    ["a page older than the stored one", page(2, [1, 2, 3]), page(3, [1]), 2, false, { stored: false, accepted: false, drop: false }],
    ["a page older than the room, stored page older too", page(1, [5]), page(1, [4]), 2, true, { stored: false, accepted: false, drop: false }],
    ["same revision, ends later", page(2, [1, 2, 3]), page(2, [1, 2]), 2, true, { stored: true, accepted: true, drop: false }],
    ["same revision, ends at the same row", page(2, [2]), page(2, [1, 2]), 2, true, { stored: true, accepted: true, drop: false }],
    ["same revision, ends earlier, snapshot", page(2, [1]), page(2, [1, 2]), 2, false, { stored: false, accepted: true, drop: false }],
    ["same revision, ends earlier, online", page(2, [1]), page(2, [1, 2]), 2, true, { stored: false, accepted: false, drop: false }],
    ["same revision, empty page, online", page(2, []), page(2, [1]), 2, true, { stored: false, accepted: false, drop: false }],
    ["newer revision, fewer rows", page(4, [1]), page(2, [1, 2, 3]), 2, true, { stored: true, accepted: true, drop: false }],
  ])("%s", (_, read, stored, roomRevision, online, expected) => {
    const verdict = judgeHistoryPage(read, stored, roomRevision, online);
    expect({ stored: verdict.store !== undefined, accepted: verdict.accepted, drop: verdict.dropPreparations }).toEqual(expected);
    if (verdict.store !== undefined) expect(verdict.store.rows).toBe(read.rows);
  });

  it("keeps the stored presence when the new page carries none", () => {
    expect(judgeHistoryPage(page(1, [1, 2]), page(1, [1], ONLINE), 1, false).store?.presence).toBe(ONLINE);
    expect(judgeHistoryPage(page(1, [1, 2], OFFLINE), page(1, [1], ONLINE), 1, false).store?.presence).toBe(OFFLINE);
    expect(judgeHistoryPage(page(1, [1, 2]), undefined, 1, false).store).not.toHaveProperty("presence");
  });
});

describe("withPostedMessage", () => {
  it("adds the message in sequence order and keeps revision and presence", () => {
    const stored = page(3, [1, 2, 4], ONLINE);
    const merged = withPostedMessage(stored, 1, row(3));
    expect(merged.rows.map((r) => r.sequence)).toEqual([1, 2, 3, 4]);
    expect(merged.revision).toBe(3);
    expect(merged.presence).toBe(ONLINE);
  });

  it("replaces rows of the same id or the same sequence", () => {
    const posted = row(9, "msg_0000000000000000000000000000abcd");
    const stored: HistoryPage = { rows: [row(1), row(2, posted.id), row(9)], revision: 0 };
    expect(withPostedMessage(stored, 0, posted).rows.map((r) => [r.sequence, r.id])).toEqual([
      [1, row(1).id],
      [9, posted.id],
    ]);
  });

  it("keeps only the last 50 rows", () => {
    const stored = page(0, Array.from({ length: 50 }, (_, index) => index + 1));
    const merged = withPostedMessage(stored, 0, row(51));
    expect(merged.rows).toHaveLength(50);
    expect(merged.rows[0]?.sequence).toBe(2);
    expect(lastSequence(merged)).toBe(51);
  });

  it("starts a page of the listed revision when none is stored", () => {
    expect(withPostedMessage(undefined, 7, row(5))).toEqual({ rows: [row(5)], revision: 7 });
  });

  it("counts an empty page as ending at 0", () => {
    expect(lastSequence(page(0, []))).toBe(0);
  });
});

describe("storeHistory", () => {
  const roomId = (n: number) => `topic_${n.toString(16).padStart(32, "0")}`;
  /** A page of one message of `units` code units. */
  const weighing = (units: number): HistoryPage => ({ rows: [{ ...row(1), text: "x".repeat(units) }], revision: 0 });
  /** Rooms 1 to `count`, stored in that order. */
  const stored = (count: number, units = 10) =>
    Object.fromEntries(Array.from({ length: count }, (_, index) => [roomId(index + 1), weighing(units)]));

  it("stores the page last and keeps the others while they are few and light", () => {
    const before = stored(3);
    const after = storeHistory(before, roomId(1), page(1, [1]), {});
    expect(Object.keys(after)).toEqual([roomId(2), roomId(3), roomId(1)]);
    expect(after[roomId(2)]).toBe(before[roomId(2)]);
  });

  it.each([
    {
      name: "beyond the room count, the least recently stored go",
      before: stored(KEPT_HISTORY_ROOMS + 3),
      selected: {},
      gone: [1, 2, 3],
    },
    {
      name: "the chosen topic and conversation stay however old",
      before: stored(KEPT_HISTORY_ROOMS + 3),
      selected: { topic: roomId(1), dm: roomId(3) },
      gone: [2],
    },
    {
      name: "beyond the text budget, the least recently stored go",
      before: stored(4, KEPT_HISTORY_UNITS / 3),
      selected: {},
      gone: [1],
    },
  ])("$name", ({ before, selected, gone }) => {
    const added = roomId(999);
    const after = storeHistory(before, added, page(1, [1]), selected);
    const expected = Object.keys(before).filter((id) => !gone.map(roomId).includes(id));
    expect(Object.keys(after)).toEqual([...expected, added]);
    const others = Object.entries(after).filter(([id]) => id !== added && id !== selected.topic && id !== selected.dm);
    expect(others.length).toBeLessThanOrEqual(KEPT_HISTORY_ROOMS);
    expect(others.reduce((units, [, kept]) => units + heldUnits(kept), 0)).toBeLessThanOrEqual(KEPT_HISTORY_UNITS);
  });

  it("weighs the texts and the quoted texts of a page", () => {
    const quoting: TimelineMessage = { ...row(2), text: "abc", replyText: "de", replyPreview: { id: row(1).id, actorName: "Ann", text: "f" } };
    expect(heldUnits({ rows: [row(1), quoting], revision: 0 })).toBe(6);
  });
});
