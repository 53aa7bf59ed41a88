import { describe, expect, it } from "vitest";
import type { DesktopRequest } from "./requests";
import { callInScope, readInScope, type SessionCallHost, type SessionScope } from "./sessionCalls";

/** A store stand-in: records what was sent and which reactions ran. */
class FakeHost implements SessionCallHost {
  scope: SessionScope | undefined = { revision: "rev-a" };
  readonly sent: DesktopRequest[] = [];
  readonly reactions: string[] = [];
  private readonly outcomes: Array<{ ok: unknown } | { err: unknown }> = [];

  answer(...outcomes: Array<{ ok: unknown } | { err: unknown }>): this {
    this.outcomes.push(...outcomes);
    return this;
  }

  readonly ipc = (request: DesktopRequest): Promise<unknown> => {
    this.sent.push(request);
    const outcome = this.outcomes.shift() ?? { ok: null };
    return "ok" in outcome ? Promise.resolve(outcome.ok) : Promise.reject(outcome.err);
  };

  currentScope(): SessionScope | undefined {
    return this.scope;
  }
  reject(scope: SessionScope): void {
    this.reactions.push(`reject ${scope.revision}`);
    if (scope === this.scope) this.scope = undefined;
  }
  resetUnconfirmedAccess(revision: string): void {
    this.reactions.push(`reset ${revision}`);
    this.scope = { revision };
  }
  lockSignout(revision: string): void {
    this.reactions.push(`lock ${revision}`);
    this.scope = undefined;
  }
}

/** The snapshot flag a sent request carried, if any. */
function snapshotOf(request: DesktopRequest): boolean | undefined {
  return "snapshot" in request ? request.snapshot : undefined;
}

async function failure(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    (value) => ({ resolved: value }),
    (error: unknown) => error,
  );
}

describe("callInScope", () => {
  it("stamps the scope's revision over any the request carried and resolves unchanged", async () => {
    const host = new FakeHost().answer({ ok: { synced_at: "x" } });
    const scope = host.scope!;
    await expect(callInScope(host, scope, { op: "sync", revision: "forged" })).resolves.toEqual({ synced_at: "x" });
    expect(host.sent).toEqual([{ op: "sync", revision: "rev-a" }]);
  });

  it("refuses a replaced scope without sending or reacting", async () => {
    const host = new FakeHost();
    const old = host.scope!;
    host.scope = { revision: "rev-a" };
    await expect(failure(callInScope(host, old, { op: "sync" }))).resolves.toStrictEqual({ status: 409, code: "session_changed" });
    expect(host.sent).toEqual([]);
    expect(host.reactions).toEqual([]);
    expect(host.scope).toBeDefined();
  });

  it.each([
    ["401 with any code ends the scope", { status: 401, code: "unauthorized" }, ["reject rev-a"]],
    ["native 409 session_changed ends the scope", { status: 409, code: "session_changed" }, ["reject rev-a"]],
    ["503 revocation_unconfirmed resets the view", { status: 503, code: "revocation_unconfirmed" }, ["reset rev-a"]],
    ["revocation_unconfirmed with another status only fails", { status: 500, code: "revocation_unconfirmed" }, []],
    ["logout_unconfirmed locks the sign-out whatever the status", { status: 500, code: "logout_unconfirmed" }, ["lock rev-a"]],
    ["another 503 only fails", { status: 503, code: "daemon_unavailable" }, []],
    ["plain text only fails", "refused", []],
  ])("%s", async (_name, rejection, reactions) => {
    const host = new FakeHost().answer({ err: rejection });
    const scope = host.scope!;
    const error = await failure(callInScope(host, scope, { op: "contacts" }));
    const expected = typeof rejection === "string" ? { status: 0, code: "ipc_unavailable" } : rejection;
    expect(error).toStrictEqual(expected);
    expect(host.reactions).toEqual(reactions);
  });

  it("does not reset or lock for a scope replaced while the call was in flight", async () => {
    for (const code of ["revocation_unconfirmed", "logout_unconfirmed"]) {
      const host = new FakeHost();
      const scope = host.scope!;
      host.answer({ err: { status: 503, code } });
      const pending = callInScope(host, scope, { op: "dms" });
      host.scope = { revision: "rev-b" };
      await failure(pending);
      expect(host.reactions).toEqual([]);
      expect(host.scope?.revision).toBe("rev-b");
    }
  });

  it("asks the store to reject a replaced scope on 401, which leaves the new scope alone", async () => {
    const host = new FakeHost().answer({ err: { status: 401, code: "session_changed" } });
    const scope = host.scope!;
    const pending = callInScope(host, scope, { op: "dms" });
    const replacement = { revision: "rev-b" };
    host.scope = replacement;
    await failure(pending);
    expect(host.reactions).toEqual(["reject rev-a"]);
    expect(host.scope).toBe(replacement);
  });

  it("turns a synchronous throw of the send function into the channel failure", async () => {
    const host = new FakeHost();
    const throwing: SessionCallHost = {
      ipc: () => {
        throw new Error("no bridge");
      },
      currentScope: () => host.scope,
      reject: () => undefined,
      resetUnconfirmedAccess: () => undefined,
      lockSignout: () => undefined,
    };
    await expect(failure(callInScope(throwing, host.scope!, { op: "sync" }))).resolves.toStrictEqual({ status: 0, code: "ipc_unavailable" });
  });
});

describe("readInScope", () => {
  it("sends snapshot true by default and resolves from the cache", async () => {
    const host = new FakeHost().answer({ ok: [] });
    await expect(readInScope(host, host.scope!, { op: "contacts" })).resolves.toEqual([]);
    expect(host.sent).toEqual([{ op: "contacts", snapshot: true, revision: "rev-a" }]);
  });

  it("retries a cache miss once online", async () => {
    const host = new FakeHost().answer({ err: { status: 404, code: "cache_miss" } }, { ok: { items: [] } });
    await expect(readInScope(host, host.scope!, { op: "history", kind: "dm", id: "conv_x" })).resolves.toEqual({ items: [] });
    expect(host.sent.map((request) => snapshotOf(request))).toEqual([true, false]);
  });

  it("returns a second cache miss as the failure", async () => {
    const miss = { status: 404, code: "cache_miss" };
    const host = new FakeHost().answer({ err: miss }, { err: miss });
    await expect(failure(readInScope(host, host.scope!, { op: "account" }))).resolves.toStrictEqual(miss);
    expect(host.sent).toHaveLength(2);
  });

  it("does not retry a cache miss of an online read, nor another failure", async () => {
    const host = new FakeHost().answer({ err: { status: 404, code: "cache_miss" } }, { err: { status: 503, code: "daemon_unavailable" } });
    await failure(readInScope(host, host.scope!, { op: "preparations", id: "conv_x" }, false));
    await failure(readInScope(host, host.scope!, { op: "devices" }));
    expect(host.sent.map((request) => [request.op, snapshotOf(request)])).toEqual([
      ["preparations", false],
      ["devices", true],
    ]);
  });

  it("does not send the online retry when the scope was replaced meanwhile", async () => {
    const host = new FakeHost().answer({ err: { status: 404, code: "cache_miss" } });
    const scope = host.scope!;
    const pending = readInScope(host, scope, { op: "dms" });
    host.scope = { revision: "rev-a" };
    await expect(failure(pending)).resolves.toStrictEqual({ status: 409, code: "session_changed" });
    expect(host.sent).toHaveLength(1);
  });
});
