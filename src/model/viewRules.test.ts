import { describe, expect, it } from "vitest";
import type { AgentWorkspace, InboxListing } from "./records";
import { makeId } from "./testFixtures";
import { isOnline, verifiedWorkspace, type WorkspaceView } from "./viewRules";

const AGENT = makeId("agtc", 1);
const DEVICE = makeId("dev", 2);
const NOW = Date.UTC(2024, 5, 1);
const listing: InboxListing = { items: [], pendingCount: 0 };

describe("isOnline", () => {
  it.each([
    [{ synced: true, inbox: {} }, true],
    [{ synced: false, inbox: {} }, false],
    [{ synced: false, inbox: { data: listing } }, true],
    [{ synced: false, inbox: { data: listing, failed: true } }, false],
    [{ synced: true, inbox: { data: listing, failed: true } }, true],
  ])("%j", (view, expected) => {
    expect(isOnline(view)).toBe(expected);
  });
});

describe("verifiedWorkspace", () => {
  const workspace: AgentWorkspace = {
    alias: "repo",
    deviceId: DEVICE,
    path: "/src",
    mode: "project",
    access: "read-only",
    harness: "brask",
    revision: "1",
    available: true,
    capability: "full",
  };
  const view: WorkspaceView = {
    account: { id: makeId("usr", 1), name: "Ann" },
    workspaceLoadFailed: false,
    removed: new Set(),
    unconfirmedRemovals: new Set(),
    settings: { items: new Map(), hidden: [], workspaces: new Map([[AGENT, workspace]]) },
    workspaceBindings: new Map([[AGENT, DEVICE]]),
  };
  const connection = { id: AGENT, revoked: false, expires: NOW + 1, device: { id: DEVICE, name: "Laptop", presence: "online" as const } };

  it("gives the workspace when everything agrees", () => {
    expect(verifiedWorkspace(view, connection, NOW)).toBe(workspace);
  });

  it.each([
    ["no account", { account: undefined }, {}],
    ["a failed roster read", { workspaceLoadFailed: true }, {}],
    ["a removed agent", { removed: new Set([AGENT]) }, {}],
    ["an unconfirmed removal", { unconfirmedRemovals: new Set([AGENT]) }, {}],
    ["settings without workspaces", { settings: { items: new Map(), hidden: [] } }, {}],
    ["no binding", { workspaceBindings: new Map() }, {}],
    ["a binding to another device", { workspaceBindings: new Map([[AGENT, makeId("dev", 9)]]) }, {}],
    ["an expired grant", {}, { expires: NOW }],
    ["an unknown grant", {}, { expires: Number.NaN }],
    ["a connection on another device", {}, { device: { id: makeId("dev", 9), name: "x", presence: "online" as const } }],
    ["a connection without device id", {}, { device: { name: "x", presence: "online" as const } }],
  ])("gives none for %s", (_name, viewChange, connectionChange) => {
    expect(verifiedWorkspace({ ...view, ...viewChange }, { ...connection, ...connectionChange }, NOW)).toBeUndefined();
  });
});
