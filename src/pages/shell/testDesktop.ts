// A store over a scripted send function: each operation answers from a
// table (a value, or a failure to reject with), and every request is kept.
import { vi } from "vitest";
import { DesktopStore, type DesktopRequest } from "../../store";

export type Answer =
  | { ok: unknown }
  | { err: { status: number; code: string } }
  /** Never answers. */
  | { hold: true }
  /** Answers whatever the promise settles with. */
  | { later: () => Promise<unknown> };

export interface ScriptedDesktop {
  store: DesktopStore;
  sent: DesktopRequest[];
  /** Ops sent so far, in order. */
  ops: () => string[];
  /** Sets what an operation answers from now on; a list answers in turn, its last entry repeats. */
  answer: (op: string, ...answers: Answer[]) => void;
}

const memoryStorage = () => {
  const items = new Map<string, string>();
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
};

/** `fallback` answers every operation the table does not name. */
export function scriptedDesktop(
  answers: Record<string, Answer | Answer[]> = {},
  fallback: Answer = { ok: null },
): ScriptedDesktop {
  const table = new Map<string, Answer[]>();
  for (const [op, value] of Object.entries(answers)) table.set(op, Array.isArray(value) ? [...value] : [value]);
  const sent: DesktopRequest[] = [];
  const ipc = vi.fn(async (request: DesktopRequest) => {
    sent.push(request);
    const queue = table.get(request.op) ?? [fallback];
    const next = queue.length > 1 ? queue.shift()! : queue[0]!;
    if ("hold" in next) return new Promise<never>(() => {});
    if ("later" in next) return next.later();
    if ("err" in next) throw next.err;
    return next.ok;
  });
  const store = new DesktopStore(ipc, memoryStorage());
  return {
    store,
    sent,
    ops: () => sent.map((request) => request.op),
    answer: (op, ...list) => table.set(op, list),
  };
}
