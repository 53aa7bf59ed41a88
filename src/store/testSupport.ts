// A scripted send function for the store's tests: it records every request,
// answers each op from a script, and can hold an answer until the test
// releases it, so a test can change the state while a call is in flight.

import type { DesktopRequest } from "../desktop/requests";
import { DesktopStore } from "./desktopStore";
import type { DenialStorage } from "./denialStorage";

export type Outcome = { readonly ok: unknown } | { readonly err: unknown };
type Script = Outcome | ((request: DesktopRequest) => Outcome);

interface Held {
  readonly request: DesktopRequest;
  readonly settle: (outcome: Outcome) => void;
}

export const ok = (value: unknown): Outcome => ({ ok: value });
export const err = (status: number, code: string): Outcome => ({ err: { status, code } });

export class ScriptedDesktop {
  readonly sent: DesktopRequest[] = [];
  private readonly scripts = new Map<string, Script[]>();
  private readonly holds = new Map<string, number>();
  private readonly held: Held[] = [];

  /** Answers for `op` in turn; the last one repeats. */
  on(op: string, ...outcomes: Script[]): this {
    this.scripts.set(op, outcomes);
    return this;
  }

  /** Holds the next `count` requests of `op` until `release`. */
  hold(op: string, count = 1): this {
    this.holds.set(op, (this.holds.get(op) ?? 0) + count);
    return this;
  }

  /** Holds no further request of `op` (those held already stay held). */
  unhold(op: string): this {
    this.holds.delete(op);
    return this;
  }

  /** Settles the oldest held request of `op` with its scripted answer, or the given one. */
  async release(op: string, outcome?: Outcome): Promise<void> {
    const index = this.held.findIndex((entry) => entry.request.op === op);
    if (index < 0) throw new Error(`no held ${op} request`);
    const [entry] = this.held.splice(index, 1);
    entry!.settle(outcome ?? this.answerFor(entry!.request));
    await settle();
  }

  heldOps(): string[] {
    return this.held.map((entry) => entry.request.op);
  }

  ops(): string[] {
    return this.sent.map((request) => request.op);
  }

  count(op: string): number {
    return this.sent.filter((request) => request.op === op).length;
  }

  last(op: string): DesktopRequest | undefined {
    return this.sent.filter((request) => request.op === op).at(-1);
  }

  private answerFor(request: DesktopRequest): Outcome {
    const script = this.scripts.get(request.op);
    if (script === undefined || script.length === 0) return err(503, "daemon_unavailable");
    const next = script.length > 1 ? script.shift()! : script[0]!;
    return typeof next === "function" ? next(request) : next;
  }

  readonly ipc = (request: DesktopRequest): Promise<unknown> => {
    this.sent.push(request);
    return new Promise((resolve, reject) => {
      const settleWith = (outcome: Outcome): void => ("ok" in outcome ? resolve(outcome.ok) : reject(outcome.err));
      const holds = this.holds.get(request.op) ?? 0;
      if (holds > 0) {
        this.holds.set(request.op, holds - 1);
        this.held.push({ request, settle: settleWith });
      } else {
        settleWith(this.answerFor(request));
      }
    });
  };
}

/** Lets every queued continuation run (answers settle through several awaits). */
export async function settle(): Promise<void> {
  for (let turn = 0; turn < 50; turn += 1) await Promise.resolve();
}

/** An in-memory storage; `failing` makes every call throw. */
export class MemoryStorage implements DenialStorage {
  readonly items = new Map<string, string>();
  failing = false;
  getItem(key: string): string | null {
    if (this.failing) throw new Error("storage refused");
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failing) throw new Error("storage refused");
    this.items.set(key, value);
  }
  removeItem(key: string): void {
    if (this.failing) throw new Error("storage refused");
    this.items.delete(key);
  }
}

export function makeId(prefix: string, n: number): string {
  return `${prefix}_${n.toString(16).padStart(32, "0")}`;
}

export const ME = makeId("usr", 1);
export const REVISION = "rev-1";

export const accountAnswer = (id = ME) => ({
  actor: { id, type: "human" },
  user: { display_name: "Mira" },
});

export function topicRecord(n: number, overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: makeId("topic", n),
    conversation_id: makeId("conv", 1000 + n),
    title: `Topic ${n}`,
    state: "open",
    visibility: "public",
    participant: true,
    message_deletion_revision: 0,
    ...overrides,
  };
}

export function dmRecord(n: number, overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: makeId("conv", n),
    other_user_id: makeId("usr", 100 + n),
    other_display_name: `Person ${n}`,
    can_send: true,
    history_revision: 0,
    ...overrides,
  };
}

export function agentRecord(n: number, overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: makeId("agtc", n),
    name: `Agent ${n}`,
    expires_at: "2099-01-01T00:00:00Z",
    revoked_at: null,
    device: { id: makeId("dev", n), name: `device ${n}` },
    ...overrides,
  };
}

export const inboxAnswer = (items: unknown[] = [], more: { next_cursor?: string } = {}) => ({
  items,
  pending_count: items.length + (more.next_cursor === undefined ? 0 : 1),
  has_more: more.next_cursor !== undefined,
  ...more,
});

/**
 * A send function whose every read answers a small signed-in account: the
 * session `REVISION`, no rooms, contacts, agents or inbox items.
 */
export function signedInDesktop(): ScriptedDesktop {
  return new ScriptedDesktop()
    .on("session", ok({ revision: REVISION, signing_out: false, version: "1.0" }))
    .on("shell_ready", ok(null))
    .on("sync", ok({ synced_at: "2025-01-01T00:00:00Z" }))
    .on("account", ok(accountAnswer()))
    .on("topics", ok({ items: [], has_more: false }))
    .on("dms", ok({ items: [], has_more: false }))
    .on("contacts", ok({ items: [], has_more: false }))
    .on("devices", ok({ items: [], has_more: false }))
    .on("settings", ok({ settings: {} }))
    .on("unread", ok({ unread_count: 0 }))
    .on("inbox", ok(inboxAnswer()));
}

/** A store over `desktop` with an in-memory denial storage. */
export function storeOver(desktop: ScriptedDesktop, storage: DenialStorage = new MemoryStorage()): DesktopStore {
  return new DesktopStore(desktop.ipc, storage);
}

/** A store signed in through a first refresh. */
export async function signedInStore(desktop: ScriptedDesktop = signedInDesktop(), storage?: DenialStorage): Promise<DesktopStore> {
  const store = storeOver(desktop, storage);
  await store.refresh();
  await settle();
  return store;
}
