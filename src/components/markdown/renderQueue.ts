// Message texts go to the rendering worker one at a time, in the page's
// order (orderedQueue), and each has a hard deadline, a second and a little
// more for a long text: whatever shape a text has, the worker either
// answers within it or is ended, and a new worker takes the next text. A
// text whose time ran out shows as written. The page's own thread never
// parses or typesets, so it never waits for either.

import { OrderedQueue, type TurnOrder } from "./orderedQueue";
import type { RenderAnswer, RenderedPart, RenderRequest } from "./renderMessage";

/** How long the worker may take over any text. */
export const RENDER_DEADLINE_MS = 1_000;

/**
 * And for each character of the text: a worker that has just started, on a
 * busy machine, takes a good second over forty thousand characters of
 * lists and quotes (their deadline is three seconds).
 */
export const DEADLINE_MS_PER_CHARACTER = 0.05;

/** How long the worker may take over `text`. */
export function renderDeadline(text: string): number {
  return RENDER_DEADLINE_MS + text.length * DEADLINE_MS_PER_CHARACTER;
}

/** How long a new worker may take to load and say it is ready. */
export const START_DEADLINE_MS = 20_000;

/**
 * A worker with nothing to do for this long is ended: the page holds
 * nothing of its work while it waits, and the next text starts a new one.
 */
export const IDLE_MS = 10_000;

/** A text waiting for its rendering. */
export interface RenderJob {
  readonly text: string;
  /** The worker's answer: the rendering's parts, or none when the text is to show as written. */
  finish(parts: readonly RenderedPart[] | undefined): void;
}

/** What the queue needs of a worker: `Worker`, or a stand-in in tests. */
export interface RenderWorker {
  onmessage: ((event: MessageEvent<RenderAnswer>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(request: RenderRequest): void;
  terminate(): void;
}

export interface RenderTimers {
  set(run: () => void, ms: number): number;
  clear(timer: number): void;
}

export interface RenderQueue {
  /** Queues `job` for the worker; answers the way to take it out again (a job being rendered runs on). */
  add(job: RenderJob, order?: TurnOrder): () => void;
  /** Moves a queued job to the front: its text has come into view. */
  hurry(job: RenderJob): void;
  /**
   * Starts the worker, unless there is one, so that it is ready once the
   * first text comes: a new worker takes a good part of a second to load.
   * With nothing to do for `IDLE_MS` from now it is ended as ever.
   */
  warm(): void;
}

/** The worker, a script of the page's own bundle. */
function startWorker(): RenderWorker {
  return new Worker(new URL("./renderWorker.ts", import.meta.url), { type: "module" });
}

const pageTimers: RenderTimers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (timer) => clearTimeout(timer),
};

/** A queue of texts for one worker at a time, each within its deadline (`renderDeadline`). */
export function renderQueue(start: () => RenderWorker = startWorker, timers: RenderTimers = pageTimers): RenderQueue {
  const queue = new OrderedQueue<RenderJob>();
  let worker: RenderWorker | undefined;
  let ready = false;
  // The deadline of the worker's start, or of the text it renders.
  let timer: number | undefined;
  let running: { job: RenderJob; id: number } | undefined;
  let lastId = 0;
  let nextDue = false;
  let idle: number | undefined;

  const stop = () => {
    if (timer !== undefined) timers.clear(timer);
    timer = undefined;
    worker?.terminate();
    worker = undefined;
    ready = false;
  };

  /** The worker is gone: it ran out of time, failed to start or broke. What it had shows as written. */
  const lost = () => {
    const job = running?.job;
    running = undefined;
    stop();
    try {
      if (job !== undefined) job.finish(undefined);
      // A worker that never became ready takes no text: the waiting texts
      // show as written, and the next text asked for tries a new worker.
      else for (let waiting = queue.shift(); waiting !== undefined; waiting = queue.shift()) waiting.finish(undefined);
    } finally {
      next();
    }
  };

  const answered = (from: RenderWorker, answer: RenderAnswer) => {
    // Only the answer awaited counts: the worker's first "ready", or the text it renders.
    if (from !== worker || ("ready" in answer ? ready : answer.id !== running?.id)) return;
    if (timer !== undefined) timers.clear(timer);
    timer = undefined;
    const job = running?.job;
    running = undefined;
    ready = true;
    try {
      if ("id" in answer) job?.finish(answer.parts);
    } finally {
      next();
    }
  };

  const launch = () => {
    let started: RenderWorker;
    try {
      started = start();
    } catch {
      lost();
      return;
    }
    worker = started;
    started.onmessage = (event) => answered(started, event.data);
    started.onerror = () => {
      if (started === worker) lost();
    };
    timer = timers.set(lost, START_DEADLINE_MS);
  };

  function next(): void {
    if (idle !== undefined) timers.clear(idle);
    idle = undefined;
    if (running !== undefined) return;
    if (queue.size === 0) {
      if (worker !== undefined) idle = timers.set(stop, IDLE_MS);
      return;
    }
    if (worker === undefined) return launch();
    if (!ready) return;
    const job = queue.shift() as RenderJob;
    lastId += 1;
    running = { job, id: lastId };
    timer = timers.set(lost, renderDeadline(job.text));
    worker.postMessage({ id: lastId, text: job.text });
  }

  return {
    add(job, order) {
      queue.add(job, order);
      // The texts that join in the same script (the bodies of a list that
      // has just rendered) are all queued, in order, before one is taken.
      if (!nextDue) {
        nextDue = true;
        queueMicrotask(() => {
          nextDue = false;
          next();
        });
      }
      return () => queue.delete(job);
    },
    hurry(job) {
      queue.hurry(job);
    },
    warm() {
      if (worker === undefined) launch();
      // An idle worker waits afresh (texts that have joined are left to
      // be taken together).
      else if (running === undefined && queue.size === 0) next();
    },
  };
}

/**
 * The page's one rendering worker and its queue of texts. It lives in the
 * page's first script, not with the renderer, so that the worker can load
 * while the renderer does.
 */
export const pageRenderQueue = renderQueue();
