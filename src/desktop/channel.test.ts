import { afterEach, describe, expect, it, vi } from "vitest";
import { DESKTOP_BRIDGE_GLOBAL, invokeDesktop } from "./channel";
import { normalizeError } from "./errors";

const globals = globalThis as Record<string, unknown>;

afterEach(() => {
  delete globals[DESKTOP_BRIDGE_GLOBAL];
});

describe("invokeDesktop", () => {
  it("calls the bridge's invoke with the command name and the request alone", async () => {
    const invoke = vi.fn(() => Promise.resolve({ revision: null }));
    globals[DESKTOP_BRIDGE_GLOBAL] = Object.freeze({ invoke });
    const request = { op: "session" } as const;

    await expect(invokeDesktop(request)).resolves.toEqual({ revision: null });
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke.mock.calls[0]).toEqual(["desktop", { request }]);
  });

  it("passes the native error value on unchanged", async () => {
    const reply = { status: 401, code: "session_changed" };
    globals[DESKTOP_BRIDGE_GLOBAL] = { invoke: () => Promise.reject(reply) };
    await expect(invokeDesktop({ op: "sync" })).rejects.toBe(reply);
  });

  it.each([
    ["no bridge", undefined],
    ["a bridge without invoke", {}],
    ["a bridge whose invoke throws", { invoke: () => { throw new TypeError("gone"); } }],
    ["a bridge that is not an object", "bridge"],
  ])("%s rejects, read as the channel failure", async (_name, bridge) => {
    if (bridge !== undefined) globals[DESKTOP_BRIDGE_GLOBAL] = bridge;
    const outcome = await invokeDesktop({ op: "session" }).then(
      () => "resolved",
      (error: unknown) => normalizeError(error),
    );
    expect(outcome).toStrictEqual({ status: 0, code: "ipc_unavailable" });
  });

  it("keeps the bridge's this when it is a method", async () => {
    const bridge = {
      answer: 7,
      invoke(this: { answer: number }) {
        return Promise.resolve(this.answer);
      },
    };
    globals[DESKTOP_BRIDGE_GLOBAL] = bridge;
    await expect(invokeDesktop({ op: "unread" })).resolves.toBe(7);
  });
});
