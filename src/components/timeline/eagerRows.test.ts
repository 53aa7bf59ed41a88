import { describe, expect, it } from "vitest";
import type { TimelineMessage } from "../../model";
import { EAGER_TEXT_UNITS, LIGHT_TEXT_DOLLARS, LIGHT_TEXT_UNITS, eagerRows } from "./rules";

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
const light = LIGHT_TEXT_UNITS;

describe("eagerRows", () => {
  it.each([
    { name: "light messages render wherever they stand", lengths: [light, large, large, light, large, small], opensAt: "end", eager: ["m1", "m4", "m5", "m6"] },
    { name: "from the end, until the texts fill the window", lengths: [large, large, light + 1, light + 1], opensAt: "end", eager: ["m2", "m3", "m4"] },
    { name: "from the start, and the newest", lengths: [light + 1, large, large, large, large], opensAt: "start", eager: ["m1", "m2", "m5"] },
    { name: "one long row fills the window", lengths: [large * 7, large * 7, large * 7], opensAt: "end", eager: ["m3"] },
  ] as const)("$name", ({ lengths, opensAt, eager }) => {
    expect([...eagerRows(rows(lengths), opensAt)].sort()).toEqual([...eager].sort());
  });

  it("a short message of many formulas is heavy", () => {
    const list = rows([small, large, large, large]);
    list[0] = { ...list[0]!, text: "$x$ ".repeat(LIGHT_TEXT_DOLLARS / 2 + 1) };
    expect([...eagerRows(list, "end")].sort()).toEqual(["m3", "m4"]);
  });
});
