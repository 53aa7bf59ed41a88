import { describe, expect, it } from "vitest";
import { agentPresence, grantState, isValidAgentSettings, parseAgentConnection, parseAgentSettings } from "./agents";
import { makeId } from "./testFixtures";

const AGENT = makeId("agtc", 1);
const DEVICE = makeId("dev", 2);
const NOW = Date.UTC(2024, 5, 1);

function connectionRecord(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: AGENT,
    name: "Scout",
    description: "Reads\nthings",
    runtime: { status: "online" },
    expires_at: "2024-07-01T00:00:00Z",
    revoked_at: null,
    hidden: false,
    device: { id: DEVICE, name: "Laptop", status: "offline" },
    ...overrides,
  };
}

describe("parseAgentConnection", () => {
  it("reads a connection with its device", () => {
    expect(parseAgentConnection(connectionRecord())).toStrictEqual({
      id: AGENT,
      name: "Scout",
      description: "Readsthings",
      presence: "online",
      expires: Date.UTC(2024, 6, 1),
      revoked: false,
      hidden: false,
      device: { id: DEVICE, name: "Laptop", presence: "offline" },
    });
  });

  it.each([
    ["a device with only a name", { name: " Desk " }, { name: "Desk", presence: "unknown" }],
    ["a device with only an id", { id: DEVICE, name: 4 }, { id: DEVICE, name: DEVICE, presence: "unknown" }],
    ["a device whose name cleans to nothing", { name: "\u0007" }, { name: "", presence: "unknown" }],
    ["a device with neither", { id: "dev_x", status: "online" }, undefined],
    ["no device", undefined, undefined],
  ])("%s", (_name, device, expected) => {
    expect(parseAgentConnection(connectionRecord({ device }))?.device).toStrictEqual(expected);
  });

  it("reads revocation, hiding and an unknown expiry", () => {
    const connection = parseAgentConnection(
      connectionRecord({ revoked_at: "2024-05-01T00:00:00Z", hidden: true, expires_at: undefined, description: undefined }),
    );
    expect(connection).toMatchObject({ revoked: true, hidden: true, description: "" });
    expect(connection?.expires).toBeNaN();
  });

  it.each([
    ["revoked_at of another type", { revoked_at: 5 }],
    ["no name", { name: "" }],
    ["a person id", { id: makeId("usr", 1) }],
  ])("drops a record with %s", (_name, overrides) => {
    expect(parseAgentConnection(connectionRecord(overrides))).toBeUndefined();
  });
});

describe("grantState and agentPresence", () => {
  const base = { presence: "online" as const };
  it.each([
    ["revoked wins", { revoked: true, expires: NOW + 1 }, "revoked", "offline"],
    ["no expiry", { revoked: false, expires: Number.NaN }, "unknown", "unknown"],
    ["expiring now", { revoked: false, expires: NOW }, "expired", "offline"],
    ["later", { revoked: false, expires: NOW + 1 }, "active", "online"],
  ])("%s", (_name, connection, grant, presence) => {
    expect(grantState(connection, NOW)).toBe(grant);
    expect(agentPresence({ ...base, ...connection }, "unknown", NOW)).toBe(presence);
  });

  it("uses the fallback without a connection", () => {
    expect(agentPresence(undefined, "online", NOW)).toBe("online");
    expect(agentPresence(undefined)).toBe("unknown");
  });
});

describe("agent settings", () => {
  const valid = {
    name: "Scout",
    introduction: "",
    newMessages: "direct-only",
    replyPolicy: "automatic",
    lazyLoading: false,
    contextMessages: 50,
  };

  it.each([
    ["valid", {}, true],
    ["a name of 80 UTF-8 bytes", { name: "\u00e9".repeat(40) }, true],
    ["a name of 27 three-byte characters (81 bytes)", { name: "\u4e2d".repeat(27) }, false],
    ["a name of blanks", { name: "   " }, false],
    ["a name with a tab", { name: "Sc\tout" }, false],
    ["an introduction of digits only", { introduction: "12345" }, false],
    ["an introduction with one letter", { introduction: "1 a" }, true],
    ["an introduction in Chinese", { introduction: "你好" }, true],
    ["an introduction of 500 code points", { introduction: "\u{1d400}".repeat(500) }, true],
    ["an introduction of 501 code points", { introduction: "a".repeat(501) }, false],
    ["an introduction with a line separator", { introduction: "a\u2028b" }, false],
    ["an introduction with a line feed", { introduction: "a\nb" }, false],
    ["another reply policy", { replyPolicy: "manual" }, false],
    ["another new-messages value", { newMessages: "all" }, false],
    ["lazyLoading as text", { lazyLoading: "false" }, false],
    ["51 context messages", { contextMessages: 51 }, false],
    ["a fractional count", { contextMessages: 2.5 }, false],
    ["a negative count", { contextMessages: -1 }, false],
    ["zero context messages", { contextMessages: 0 }, true],
  ])("%s", (_name, overrides, expected) => {
    expect(isValidAgentSettings({ ...valid, ...overrides })).toBe(expected);
  });

  it("parses exactly the six members, values unchanged", () => {
    expect(parseAgentSettings({ ...valid, name: " Scout ", extra: 1 })).toStrictEqual({ ...valid, name: " Scout " });
    expect(parseAgentSettings(null)).toBeUndefined();
    expect(parseAgentSettings([valid])).toBeUndefined();
  });
});
