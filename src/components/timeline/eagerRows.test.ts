import { describe, expect, it } from "vitest";
import type { TimelineMessage } from "../../model";
import { EAGER_TEXT_UNITS, eagerRows } from "./rules";

function rows(lengths: readonly number[]): TimelineMessage[] {
  return lengths.map((length, index) => ({
    id: `m${index + 1}`,
    sequence: index + 1,
    actorName: "Ann",
    actorType: "human",
    owner: "Ann",
    quote: false,
    answered: false,
    date: 0,
    ...(length > 0 ? { text: "x".repeat(length) } : {}),
  }));
}

const small = 100;
const large = EAGER_TEXT_UNITS;

describe("eagerRows", () => {
  it.each([
    { name: "short messages render whole", lengths: [small, small, small], opensAt: "end", eager: ["m1", "m2", "m3"] },
    { name: "from the end, as much text as fills the window", lengths: [large, large, small, small], opensAt: "end", eager: ["m3", "m4"] },
    { name: "from the start, and the newest", lengths: [small, large, large, small], opensAt: "start", eager: ["m1", "m4"] },
    { name: "at least one row from the end it opens at", lengths: [large * 7, large * 7], opensAt: "end", eager: ["m2"] },
    { name: "messages without text cost nothing", lengths: [0, 0, large, 0], opensAt: "end", eager: ["m1", "m2", "m3", "m4"] },
  ] as const)("$name", ({ lengths, opensAt, eager }) => {
    expect([...eagerRows(rows(lengths), opensAt)].sort()).toEqual([...eager].sort());
  });
});
