// Test support: a scripted send function. Each operation has a queue of
// outcomes; a request takes the first outcome queued for its op, and an
// unscripted request fails as if no runtime were there. Held outcomes let a
// test decide when (and in which order) answers arrive.

import type { DesktopRequest } from "../desktop/requests";
import type { ErrorReply } from "../desktop/errors";

export const NO_RUNTIME: ErrorReply = { status: 503, code: "daemon_unavailable" };

export interface Held {
  readonly request: DesktopRequest;
  resolve(answer: unknown): void;
  reject(error: unknown): void;
}

type Outcome =
  | { readonly kind: "answer"; readonly value: unknown | ((request: DesktopRequest) => unknown) }
  | { readonly kind: "fail"; readonly error: unknown }
  | { readonly kind: "hold"; readonly held: (held: Held) => void };

export class ScriptedDesktop {
  readonly sent: DesktopRequest[] = [];
  private readonly queues = new Map<string, Outcome[]>();

  /** The send function to hand to the store. */
  readonly ipc = (request: DesktopRequest): Promise<unknown> => {
    this.sent.push(request);
    const outcome = this.queues.get(request.op)?.shift();
    if (outcome === undefined) return Promise.reject(NO_RUNTIME);
    switch (outcome.kind) {
      case "answer":
        return Promise.resolve(typeof outcome.value === "function" ? (outcome.value as (r: DesktopRequest) => unknown)(request) : outcome.value);
      case "fail":
        return Promise.reject(outcome.error);
      case "hold":
        return new Promise((resolve, reject) => outcome.held({ request, resolve, reject }));
    }
  };

  answer(op: string, value: unknown): this {
    return this.push(op, { kind: "answer", value });
  }

  fail(op: string, error: ErrorReply): this {
    return this.push(op, { kind: "fail", error });
  }

  /** Queues an outcome the test settles later through the returned handle. */
  hold(op: string): Promise<Held> {
    return new Promise((taken) => this.push(op, { kind: "hold", held: taken }));
  }

  /** The requests sent for `op`, in order, as plain records. */
  ops(op: string): Array<Readonly<Record<string, unknown>>> {
    return this.sent.filter((request) => request.op === op).map((request) => ({ ...request }));
  }

  private push(op: string, outcome: Outcome): this {
    const queue = this.queues.get(op) ?? [];
    queue.push(outcome);
    this.queues.set(op, queue);
    return this;
  }
}

/** Lets every queued promise continuation run. */
export async function settle(rounds = 20): Promise<void> {
  for (let index = 0; index < rounds; index += 1) await Promise.resolve();
}
