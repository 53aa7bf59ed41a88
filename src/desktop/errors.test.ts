import { describe, expect, it } from "vitest";
import { isDeniedError, isGoneError, normalizeError } from "./errors";

const ipcUnavailable = { status: 0, code: "ipc_unavailable" };

describe("normalizeError", () => {
  it.each([
    ["a status given as text", { status: "403", code: "x" }, ipcUnavailable],
    ["plain text from a refused call", "invalid type: expected a Request", ipcUnavailable],
    ["a script exception", new Error("boom"), ipcUnavailable],
    ["null", null, ipcUnavailable],
    ["undefined", undefined, ipcUnavailable],
    ["a number", 403, ipcUnavailable],
    ["a code that is not text", { status: 403, code: 7 }, ipcUnavailable],
    ["a missing code", { status: 403 }, ipcUnavailable],
    ["a native reply", { status: 503, code: "daemon_unavailable" }, { status: 503, code: "daemon_unavailable" }],
    ["extra members", { status: 409, code: "session_changed", detail: "x", stack: "y" }, { status: 409, code: "session_changed" }],
  ])("%s", (_name, value, expected) => {
    const result = normalizeError(value);
    expect(result).toStrictEqual(expected);
    expect(Object.keys(result).sort()).toEqual(["code", "status"]);
  });

  it("returns a new object rather than the rejection itself", () => {
    const reply = { status: 404, code: "not_found" };
    expect(normalizeError(reply)).not.toBe(reply);
  });

  it("survives a value whose members throw when read", () => {
    const hostile = new Proxy({}, { get: () => { throw new Error("no"); } });
    expect(normalizeError(hostile)).toStrictEqual(ipcUnavailable);
  });
});

describe("error classes", () => {
  it.each([
    [410, "anything", true, false],
    [403, "forbidden", true, true],
    [403, "insufficient_scope", true, true],
    [404, "not_found", true, true],
    [404, "topic_message_unavailable", true, false],
    [403, "untrusted_daemon_peer", false, false],
    [404, "cache_miss", false, false],
    [404, "agent_not_managed", false, false],
    [404, "forbidden", true, false],
    [403, "not_found", true, false],
    [401, "session_changed", false, false],
    [0, "ipc_unavailable", false, false],
  ])("%i %s: gone %s, denied %s", (status, code, gone, denied) => {
    expect(isGoneError({ status, code })).toBe(gone);
    expect(isDeniedError({ status, code })).toBe(denied);
  });

  it("reads a raw rejection as the channel failure, which is neither", () => {
    expect(isGoneError("text")).toBe(false);
    expect(isDeniedError(null)).toBe(false);
  });
});
