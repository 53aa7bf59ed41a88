// Turning the finished trees of message text into the page's elements is
// the heaviest work left on the page's thread, and a page may show fifty
// messages, each made a part at a time. The steps of every message on the
// page share one queue and are taken in turns of a bounded length, so that
// the page paints and answers between turns however many messages it
// shows.
//
// A list that has just rendered takes a first turn at once, before the
// page paints: what is ready then (renderings made before and kept) shows
// at once, not as written first. Later turns run as tasks of their own
// and show what they made at the end of the turn, in the same task. A
// turn counts a step as taking what it is expected to take, with what the
// page does to show it afterwards, or what it took, whichever is more,
// and does not start a step that it expects to run past its end, unless
// it is a later turn's first: a costly step gets a task of its own.

import { flushSync } from "react-dom";
import { OrderedQueue, type TurnOrder } from "./orderedQueue";

/** Work taken a step at a time by the page's turns. */
export interface TurnWork {
  /** About how long the next step takes, with what the page does to show it, in milliseconds. */
  nextCost(): number;
  /** Takes one step; answers whether more remain. Never throws. */
  step(): boolean;
  /** Shows what the steps taken so far made; called after each turn that took any. */
  show(): void;
}

/** How long the turns taken at once, before the page paints, may take in all. */
export const FIRST_TURN_MS = 50;

/** How long each later turn may take. */
export const TURN_MS = 40;

export interface RenderTurns {
  /** Queues `work` for the next turn; answers the way to take it out again. */
  add(work: TurnWork, order?: TurnOrder): () => void;
  /** Moves queued work to the front: it has come into view. */
  hurry(work: TurnWork): void;
  /**
   * Takes a turn now, within what the turns taken at once in this task
   * have left of `FIRST_TURN_MS`. From a layout effect, what it shows is
   * painted with the page's next frame.
   */
  turnNow(): void;
}

export interface TurnClock {
  now(): number;
  /** Runs `run` once the script running now has finished (the same task). */
  afterScript(run: () => void): void;
  /** Runs `run` in a task of its own. */
  later(run: () => void): void;
  /** Shows what a later turn made (`run`) before its task ends. */
  showNow(run: () => void): void;
}

const pageClock: TurnClock = {
  now: () => performance.now(),
  afterScript: (run) => queueMicrotask(run),
  later: (run) => void setTimeout(run, 0),
  // The page commits what the turn made in the turn's own task, not in a
  // task of its own that could gather the work of several turns.
  showNow: (run) => flushSync(run),
};

/** A queue of work taken in turns; `clock` tells the time and runs the turns. */
export function renderTurns(clock: TurnClock = pageClock): RenderTurns {
  const queue = new OrderedQueue<TurnWork>();
  let laterTurnDue = false;
  // What the turns taken at once have spent in the running task.
  let spentNow = 0;

  /**
   * Takes steps for `limit` ms; the first may overrun it when `overrun`.
   * Answers the time it counts as spent.
   */
  const turn = (limit: number, overrun: boolean): number => {
    const start = clock.now();
    const stepped = new Set<TurnWork>();
    let expected = 0;
    const spent = () => Math.max(clock.now() - start, expected);
    let taken = !overrun;
    let over = false;
    for (const work of queue) {
      let more = true;
      while (more) {
        const cost = work.nextCost();
        over = spent() >= limit || (taken && spent() + cost > limit);
        if (over) break;
        more = work.step();
        expected += cost;
        taken = true;
        stepped.add(work);
      }
      if (!more) queue.delete(work);
      if (over) break;
    }
    const show = () => {
      for (const work of stepped) work.show();
    };
    if (overrun) clock.showNow(show);
    else show();
    if (queue.size > 0) scheduleLater();
    return spent();
  };

  const scheduleLater = () => {
    if (laterTurnDue) return;
    laterTurnDue = true;
    clock.later(() => {
      laterTurnDue = false;
      turn(TURN_MS, true);
    });
  };

  return {
    add(work, order) {
      queue.add(work, order);
      scheduleLater();
      return () => queue.delete(work);
    },
    hurry(work) {
      queue.hurry(work);
    },
    turnNow() {
      const left = FIRST_TURN_MS - spentNow;
      if (queue.size === 0 || left <= 0) return;
      if (spentNow === 0) clock.afterScript(() => (spentNow = 0));
      spentNow += Math.max(turn(left, false), Number.EPSILON);
    },
  };
}

/** The page's one queue of rendering work. */
export const pageTurns = renderTurns();
