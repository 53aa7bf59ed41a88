import { describe, expect, it } from "vitest";
import { KeptRenderings } from "./keptRenderings";

const rendering = (text: string, weight = 1) => ({ text, weight });

describe("KeptRenderings", () => {
  it("drops the least recently used first, by texts, characters and nodes alike", () => {
    const kept = new KeptRenderings<{ text: string; weight: number }>({ texts: 3, characters: 10, nodes: 100 });
    for (const text of ["a", "b", "c"]) kept.keep(rendering(text));
    kept.use("a");
    kept.keep(rendering("d"));
    expect(["a", "b", "c", "d"].filter((text) => kept.peek(text) !== undefined)).toEqual(["a", "c", "d"]);
    kept.keep(rendering("0123456789"));
    expect(kept.size).toEqual({ texts: 1, characters: 10, nodes: 1 });
    kept.keep(rendering("x", 60));
    kept.keep(rendering("y", 60));
    expect(kept.peek("x")).toBeUndefined();
    expect(kept.size).toEqual({ texts: 1, characters: 1, nodes: 60 });
  });

  it("counts what a rendering holds as it grows, and keeps none that alone is past the bound", () => {
    const kept = new KeptRenderings<{ text: string; weight: number }>({ texts: 10, characters: 100, nodes: 100 });
    const old = rendering("old", 10);
    const growing = rendering("growing", 10);
    kept.keep(old);
    kept.keep(growing);
    growing.weight = 80;
    kept.grew(growing);
    expect(kept.size.nodes).toBe(90);
    growing.weight = 95;
    kept.grew(growing);
    expect(kept.peek("old")).toBeUndefined();
    expect(kept.size.nodes).toBe(95);
    growing.weight = 200;
    kept.grew(growing);
    expect(kept.size).toEqual({ texts: 0, characters: 0, nodes: 0 });
    // A rendering that is no longer kept changes nothing as it grows.
    growing.weight = 300;
    kept.grew(growing);
    expect(kept.size.nodes).toBe(0);
  });
});
