import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { InProcessWorker } from "./inProcessWorker";
import type { RenderAnswer, RenderedPart, RenderRequest } from "./renderMessage";
import { IDLE_MS, renderDeadline, renderQueue, START_DEADLINE_MS, type RenderJob } from "./renderQueue";

/** A stand-in parser: a text that says "stuck" never finishes; any other renders as one part. */
function stubRender({ id, text }: RenderRequest): RenderAnswer | undefined {
  if (text.includes("stuck")) return undefined;
  return { id, parts: [{ nodes: 1, start: 0, end: text.length, children: [{ type: "text", value: text }] }] };
}

/** Workers made by the queue, each answering through `stubRender` unless it is to fail to start. */
function workers(failToStart = false) {
  const made: InProcessWorker[] = [];
  const start = () => {
    const worker = new InProcessWorker(stubRender);
    made.push(worker);
    if (failToStart) {
      worker.terminate();
      void Promise.resolve().then(() => worker.onerror?.({} as ErrorEvent));
    }
    return worker;
  };
  return { made, start };
}

/** A job that records what it was answered. */
function job(text: string, answers: Map<string, readonly RenderedPart[] | undefined>): RenderJob {
  return { text, finish: (parts) => void answers.set(text, parts) };
}

const timers = { set: (run: () => void, ms: number) => setTimeout(run, ms) as unknown as number, clear: (timer: number) => clearTimeout(timer) };

beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
afterEach(() => vi.useRealTimers());

describe("renderQueue", () => {
  it("ends a worker whose text outlasts its deadline: that text shows as written, and the next renders in a new worker", async () => {
    const { made, start } = workers();
    const queue = renderQueue(start, timers);
    const answers = new Map<string, readonly RenderedPart[] | undefined>();
    queue.add(job("first", answers));
    queue.add(job("stuck text", answers));
    queue.add(job("after", answers));
    await vi.advanceTimersByTimeAsync(0);
    expect(answers.has("first")).toBe(true);
    expect(answers.has("stuck text")).toBe(false);
    await vi.advanceTimersByTimeAsync(renderDeadline("stuck text") - 1);
    expect(answers.has("stuck text")).toBe(false);
    expect(made[0]?.terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(answers.get("stuck text")).toBeUndefined();
    expect(answers.has("stuck text")).toBe(true);
    expect(made[0]?.terminated).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(made).toHaveLength(2);
    expect(answers.get("after")?.[0]?.end).toBe("after".length);
  });

  it("counts the deadline from the text's turn, not from when it joined, and gives a longer text longer", async () => {
    const { start } = workers();
    const queue = renderQueue(start, timers);
    const answers = new Map<string, readonly RenderedPart[] | undefined>();
    const long = `stuck ${"x".repeat(20_000)}`;
    for (const text of ["stuck one", long, "third"]) queue.add(job(text, answers));
    await vi.advanceTimersByTimeAsync(renderDeadline("stuck one"));
    expect([...answers.keys()]).toEqual(["stuck one"]);
    expect(renderDeadline(long)).toBeGreaterThan(renderDeadline("stuck one") + 900);
    await vi.advanceTimersByTimeAsync(renderDeadline(long) - 1);
    expect([...answers.keys()]).toEqual(["stuck one"]);
    await vi.advanceTimersByTimeAsync(1);
    expect([...answers.keys()]).toEqual(["stuck one", long, "third"]);
    expect(answers.get("third")).toBeDefined();
  });

  it("shows every waiting text as written when the worker cannot start, and tries a new worker for the next text", async () => {
    const failing = workers(true);
    const queue = renderQueue(failing.start, timers);
    const answers = new Map<string, readonly RenderedPart[] | undefined>();
    queue.add(job("one", answers));
    queue.add(job("two", answers));
    await vi.advanceTimersByTimeAsync(0);
    expect([...answers.entries()]).toEqual([["one", undefined], ["two", undefined]]);
    queue.add(job("three", answers));
    await vi.advanceTimersByTimeAsync(0);
    expect(failing.made).toHaveLength(2);
  });

  it("gives up a worker that does not start in time", async () => {
    const silent = { made: [] as InProcessWorker[] };
    const start = () => {
      const worker = new InProcessWorker(stubRender);
      // It never says it is ready.
      worker.terminate();
      silent.made.push(worker);
      return worker;
    };
    const queue = renderQueue(start, timers);
    const answers = new Map<string, readonly RenderedPart[] | undefined>();
    queue.add(job("waits", answers));
    await vi.advanceTimersByTimeAsync(START_DEADLINE_MS);
    expect([...answers.entries()]).toEqual([["waits", undefined]]);
  });

  it("ends a worker left with nothing to do, and starts a new one for the next text", async () => {
    const { made, start } = workers();
    const queue = renderQueue(start, timers);
    const answers = new Map<string, readonly RenderedPart[] | undefined>();
    queue.add(job("one", answers));
    await vi.advanceTimersByTimeAsync(IDLE_MS - 1);
    queue.add(job("two", answers));
    await vi.advanceTimersByTimeAsync(IDLE_MS - 1);
    expect(made.map((worker) => worker.terminated)).toEqual([false]);
    await vi.advanceTimersByTimeAsync(1);
    expect(made.map((worker) => worker.terminated)).toEqual([true]);
    queue.add(job("three", answers));
    await vi.advanceTimersByTimeAsync(0);
    expect(made).toHaveLength(2);
    expect([...answers.keys()]).toEqual(["one", "two", "three"]);
  });

  it("starts a worker when warmed, before any text: it takes the first text at once, waits afresh when warmed again and is ended with nothing to do", async () => {
    const { made, start } = workers();
    const queue = renderQueue(start, timers);
    const answers = new Map<string, readonly RenderedPart[] | undefined>();
    queue.warm();
    expect(made).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(IDLE_MS - 1);
    queue.warm();
    await vi.advanceTimersByTimeAsync(IDLE_MS - 1);
    expect(made.map((worker) => worker.terminated)).toEqual([false]);
    queue.add(job("first", answers));
    await vi.advanceTimersByTimeAsync(0);
    expect(answers.get("first")?.[0]?.end).toBe("first".length);
    expect(made).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(IDLE_MS);
    expect(made.map((worker) => worker.terminated)).toEqual([true]);
  });

  it("takes texts in the page's order: a list that opens at its end from there, a text that came near first, and none taken out", async () => {
    const { start } = workers();
    const queue = renderQueue(start, timers);
    const answers = new Map<string, readonly RenderedPart[] | undefined>();
    for (const text of ["top", "middle", "bottom"]) queue.add(job(text, answers), "first");
    const leaving = job("left", answers);
    const leave = queue.add(leaving);
    const far = job("far", answers);
    queue.add(far);
    queue.hurry(far);
    leave();
    await vi.advanceTimersByTimeAsync(0);
    expect([...answers.keys()]).toEqual(["far", "bottom", "middle", "top"]);
  });
});
