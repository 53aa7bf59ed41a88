import { describe, expect, it } from "vitest";
import { FIRST_TURN_MS, renderTurns, TURN_MS, type TurnClock, type TurnWork } from "./renderTurns";

/** A clock whose time moves only as work is done, with the turns it was asked for. */
class FakeClock implements TurnClock {
  time = 0;
  private tasks: Array<() => void> = [];
  private afterScriptRuns: Array<() => void> = [];

  now(): number {
    return this.time;
  }
  afterScript(run: () => void): void {
    this.afterScriptRuns.push(run);
  }
  later(run: () => void): void {
    this.tasks.push(run);
  }
  showNow(run: () => void): void {
    run();
  }

  /** Ends the running script: what waits for that runs. */
  endScript(): void {
    const runs = this.afterScriptRuns;
    this.afterScriptRuns = [];
    for (const run of runs) run();
  }

  /** Runs the next task; false when none is due. */
  nextTask(): boolean {
    this.endScript();
    const run = this.tasks.shift();
    if (run === undefined) return false;
    run();
    this.endScript();
    return true;
  }

  get tasksDue(): number {
    return this.tasks.length;
  }
}

/** Work of `steps` steps that each take `ms` on the clock and are expected to take `expected`, logging what it does. */
function work(name: string, steps: number, ms: number, clock: FakeClock, log: string[], expected = ms): TurnWork & { left: number } {
  return {
    left: steps,
    nextCost: () => expected,
    step() {
      clock.time += ms;
      this.left -= 1;
      log.push(name);
      return this.left > 0;
    },
    show() {
      log.push(`show ${name}`);
    },
  };
}

describe("renderTurns", () => {
  it("takes queued work only in later turns, each within its time, showing what each turn made", () => {
    const clock = new FakeClock();
    const turns = renderTurns(clock);
    const log: string[] = [];
    turns.add(work("a", 10, 5, clock, log));
    expect(log).toEqual([]);
    const perTurn = Math.floor(TURN_MS / 5);
    clock.nextTask();
    expect(log).toEqual([...Array<string>(perTurn).fill("a"), "show a"]);
    while (clock.nextTask());
    expect(log.filter((entry) => entry === "a")).toHaveLength(10);
    expect(log.filter((entry) => entry === "show a")).toHaveLength(Math.ceil(10 / perTurn));
    expect(clock.tasksDue).toBe(0);
  });

  it("takes a turn at once within what the script has left of the first turn's time, then waits for the next script", () => {
    const clock = new FakeClock();
    const turns = renderTurns(clock);
    const log: string[] = [];
    turns.add(work("a", 100, 10, clock, log));
    turns.turnNow();
    expect(log.filter((entry) => entry === "a")).toHaveLength(FIRST_TURN_MS / 10);
    expect(log.at(-1)).toBe("show a");
    // The same script has spent its time: another list's first turn waits.
    turns.add(work("b", 1, 1, clock, log), "first");
    turns.turnNow();
    expect(log).not.toContain("b");
    // A later script has its own.
    clock.endScript();
    turns.turnNow();
    expect(log).toContain("b");
  });

  it("puts the work of a list that opens at its end first, takes work that came near first, and drops work taken out", () => {
    const clock = new FakeClock();
    const turns = renderTurns(clock);
    const log: string[] = [];
    const rows = ["top", "middle", "bottom"].map((name) => work(name, 1, 1, clock, log));
    for (const row of rows) turns.add(row, "first");
    const topic = work("topic", 1, 1, clock, log);
    const leave = turns.add(topic, "last");
    const far = work("far", 1, 1, clock, log);
    turns.add(far);
    turns.hurry(far);
    leave();
    while (clock.nextTask());
    expect(log.filter((entry) => !entry.startsWith("show"))).toEqual(["far", "bottom", "middle", "top"]);
  });

  it("counts a step that takes less than expected as what it is expected to take: showing it costs the page later", () => {
    const clock = new FakeClock();
    const turns = renderTurns(clock);
    const log: string[] = [];
    // Steps that take no time on the clock, each expected to take 10 ms.
    turns.add(work("shown", 20, 0, clock, log, 10));
    turns.turnNow();
    expect(log.filter((entry) => entry === "shown")).toHaveLength(FIRST_TURN_MS / 10);
    clock.nextTask();
    expect(log.filter((entry) => entry === "shown")).toHaveLength(FIRST_TURN_MS / 10 + TURN_MS / 10);
  });

  it("gives a step it expects to run past the turn's end a later turn of its own", () => {
    const clock = new FakeClock();
    const turns = renderTurns(clock);
    const log: string[] = [];
    turns.add(work("light", 2, 1, clock, log));
    turns.add(work("heavy", 1, 200, clock, log));
    turns.add(work("after", 1, 1, clock, log));
    // Before the page paints, nothing runs past the turn's time.
    turns.turnNow();
    expect(log).toEqual(["light", "light", "show light"]);
    clock.nextTask();
    expect(log.slice(3)).toEqual(["heavy", "show heavy"]);
    clock.nextTask();
    expect(log.slice(5)).toEqual(["after", "show after"]);
  });
});
