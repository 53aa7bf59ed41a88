import { describe, expect, it } from "vitest";
import { INVALID, failureOf } from "./testFixtures";
import {
  checkAvatarUrl,
  checkId,
  historyRevision,
  listItems,
  readCount,
  readList,
  readOptionalCount,
  readPresence,
} from "./values";

const HOST = "https://avatars.quendral.example/";

describe("checkAvatarUrl", () => {
  it.each([
    ["a picture on the avatar host", `${HOST}u/1.png?s=64`, true],
    ["the host alone", HOST, false],
    ["plain http", "http://avatars.quendral.example/a.png", false],
    ["another host", "https://avatars.quendral.example.evil/a.png", false],
    ["a user name before the host", "https://x@avatars.quendral.example/a.png", false],
    ["a port", "https://avatars.quendral.example:8443/a.png", false],
    ["upper-case scheme", "HTTPS://avatars.quendral.example/a.png", false],
    ["a fragment", `${HOST}a.png#x`, false],
    ["a backslash", `${HOST}a\\b.png`, false],
    ["a blank", `${HOST}a b.png`, false],
    ["a no-break space", `${HOST}a\u00a0b.png`, false],
    ["a control", `${HOST}a\u0085.png`, false],
    ["2,048 units", HOST + "a".repeat(2048 - HOST.length), true],
    ["2,049 units", HOST + "a".repeat(2049 - HOST.length), false],
    ["a non-text", 5, false],
  ])("%s", (_name, value, accepted) => {
    expect(checkAvatarUrl(value)).toBe(accepted ? value : undefined);
  });
});

describe("counts", () => {
  it.each([
    [7, 7],
    [0, 0],
    [-0, 0],
    [-1, undefined],
    [1.5, undefined],
    [2 ** 53 - 1, 2 ** 53 - 1],
    [2 ** 53, undefined],
    ["7", undefined],
    [Number.NaN, undefined],
    [null, undefined],
  ])("%s", (value, expected) => {
    expect(readOptionalCount(value)).toBe(expected);
    expect(readCount(value)).toBe(expected ?? 0);
  });

  it("reads -0 as a plain 0", () => {
    expect(Object.is(readCount(-0), 0)).toBe(true);
  });
});

describe("checkId", () => {
  const hex = "0123456789abcdef0123456789abcdef";
  it.each([
    [`conv_${hex}`, "conv", true],
    [`conv_${hex.slice(1)}`, "conv", false],
    [`conv_${hex}0`, "conv", false],
    [`conv_${hex.slice(1)}A`, "conv", false],
    [`topic_${hex}`, "conv", false],
    [`conv_${hex}\n`, "conv", false],
    [`agtc_${hex}`, "agtc", true],
    [hex, "msg", false],
  ] as const)("%s as %s", (value, prefix, valid) => {
    expect(checkId(value, prefix)).toBe(valid ? value : undefined);
  });
});

describe("readPresence", () => {
  it("keeps online and offline, everything else is unknown", () => {
    expect(["online", "offline", "away", "ONLINE", null].map(readPresence)).toEqual([
      "online",
      "offline",
      "unknown",
      "unknown",
      "unknown",
    ]);
  });
});

describe("listItems and readList", () => {
  it("takes a bare array or the items member", () => {
    expect(listItems([1, 2])).toEqual([1, 2]);
    expect(listItems({ items: [3], has_more: false })).toEqual([3]);
  });

  it.each([[null], [{}], [{ items: {} }], ["items"], [Object.create({ items: [1] })]])(
    "refuses %j",
    (answer) => {
      expect(failureOf(() => listItems(answer))).toStrictEqual(INVALID);
    },
  );

  it("drops elements the reader refuses and keeps order", () => {
    const read = (element: unknown) => (typeof element === "number" ? element * 10 : undefined);
    expect(readList({ items: [1, "x", 2, null, 3] }, read)).toEqual([10, 20, 30]);
  });
});

describe("historyRevision", () => {
  it.each([
    ["topic", { message_deletion_revision: 4, cleared_through_sequence: 9 }, 4],
    ["topic", { history_revision: 4 }, 0],
    ["dm", { cleared_through_sequence: 9, history_revision: 4 }, 9],
    ["dm", { cleared_through_sequence: null, history_revision: 4 }, 4],
    ["dm", { history_revision: -3 }, 0],
    ["dm", { cleared_through_sequence: "9", history_revision: 4 }, 0],
    ["topic", [{ message_deletion_revision: 4 }], 0],
  ] as const)("%s %j", (kind, record, expected) => {
    expect(historyRevision(kind, record)).toBe(expected);
  });
});
