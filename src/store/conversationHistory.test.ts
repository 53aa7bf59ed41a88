import { describe, expect, it } from "vitest";
import type { HistoryPage, TimelineMessage } from "../model/records";
import { judgeHistoryPage, lastSequence, withPostedMessage } from "./conversationHistory";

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
