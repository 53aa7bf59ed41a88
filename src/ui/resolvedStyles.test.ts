// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keepResolvedStylesBounded } from "./resolvedStyles";

// jsdom has no font faces: a stand-in records what the document's set is asked.
class FakeFontFace {
  constructor(readonly family: string, readonly source: string) {}
}

describe("keepResolvedStylesBounded", () => {
  let calls: [string, FakeFontFace][];
  let stop: () => void = () => {};

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout", "performance"] });
    calls = [];
    Object.defineProperty(window, "FontFace", { value: FakeFontFace, configurable: true });
    Object.defineProperty(document, "fonts", {
      value: {
        add: (face: FakeFontFace) => calls.push(["add", face]),
        delete: (face: FakeFontFace) => calls.push(["delete", face]),
      },
      configurable: true,
    });
    document.body.innerHTML = "<div id=place><span>a</span><span>b</span></div>";
  });

  afterEach(() => {
    stop();
    vi.useRealTimers();
    Reflect.deleteProperty(window, "FontFace");
    Reflect.deleteProperty(document, "fonts");
    document.body.innerHTML = "";
  });

  const removeAnElement = async () => {
    document.querySelector("#place span")?.remove();
    await Promise.resolve(); // the mutation observer's turn
  };

  it("adds and deletes one unused face per period in which elements were removed, and nothing otherwise", async () => {
    stop = keepResolvedStylesBounded(document, 1000);

    vi.advanceTimersByTime(1000);
    expect(calls).toEqual([]); // nothing removed yet: no recalculation paid

    await removeAnElement();
    await removeAnElement();
    vi.advanceTimersByTime(1000);
    expect(calls.map(([what]) => what)).toEqual(["add", "delete"]);
    expect(calls[1]?.[1]).toBe(calls[0]?.[1]);

    document.querySelector("#place")?.append(document.createElement("p"));
    await Promise.resolve();
    vi.advanceTimersByTime(1000);
    expect(calls).toHaveLength(2); // only additions since: nothing to release
  });

  it("waits for a pause in typing before it releases", async () => {
    stop = keepResolvedStylesBounded(document, 1000, 300);
    await removeAnElement();
    vi.advanceTimersByTime(900);
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    vi.advanceTimersByTime(100);
    expect(calls).toEqual([]); // a key 100 ms ago: not now
    vi.advanceTimersByTime(150);
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "b" }));
    vi.advanceTimersByTime(299);
    expect(calls).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(calls.map(([what]) => what)).toEqual(["add", "delete"]);
  });

  it("stops watching and releasing once stopped", async () => {
    stop = keepResolvedStylesBounded(document, 1000);
    await removeAnElement(); // a release is due, but the stop comes first
    stop();
    await removeAnElement();
    vi.advanceTimersByTime(5000);
    expect(calls).toEqual([]);
  });

  it("does nothing where the document has no font faces", async () => {
    Reflect.deleteProperty(document, "fonts");
    stop = keepResolvedStylesBounded(document, 1000);
    await removeAnElement();
    expect(() => vi.advanceTimersByTime(1000)).not.toThrow();
  });
});
