import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DesktopStore } from "./desktopStore";
import { newIdempotencyKey } from "./idempotency";
import { agentRecord, err, makeId, ok, ScriptedDesktop, settle, signedInDesktop, signedInStore } from "./testSupport";

const AGENT = makeId("agtc", 1);
const DEVICE = makeId("dev", 1);
const workspace = (overrides: Record<string, unknown> = {}) => ({
  alias: "docs",
  deviceId: DEVICE,
  path: "/home/mira/docs",
  mode: "project",
  access: "read-only",
  harness: "brask",
  revision: "7",
  available: true,
  capability: "full",
  ...overrides,
});
const settings = (ws: Record<string, unknown> = workspace()) => ok({ settings: {}, workspaces: { [AGENT]: ws } });
const devices = (...items: unknown[]) => ok({ items, has_more: false });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-01-01T00:00:00Z"));
});
afterEach(() => vi.useRealTimers());

async function withWorkspace(desktop: ScriptedDesktop = signedInDesktop()): Promise<DesktopStore> {
  desktop.on("devices", devices(agentRecord(1))).on("settings", settings());
  const store = await signedInStore(desktop);
  store.selectDevice(AGENT);
  return store;
}

describe("roster", () => {
  it("shows a working directory only once an authoritative read bound the agent to its device", async () => {
    const desktop = signedInDesktop()
      .on("sync", err(503, "daemon_unavailable"))
      .on("inbox", err(503, "daemon_unavailable"))
      .on("devices", devices(agentRecord(1)))
      .on("settings", settings());
    const store = await signedInStore(desktop);
    expect(store.get().settings?.workspaces?.size).toBe(0);
    desktop.on("sync", ok({ synced_at: "2025-01-01T00:00:00Z" }));
    await store.refresh();
    expect(store.get().settings?.workspaces?.get(AGENT)?.alias).toBe("docs");
    expect(store.get().workspaceBindings.get(AGENT)).toBe(DEVICE);
  });

  it("never makes a revoked agent active from a cache read", async () => {
    const desktop = signedInDesktop().on("devices", devices(agentRecord(1, { revoked_at: "2024-12-01T00:00:00Z" })));
    const store = await signedInStore(desktop);
    desktop.on("devices", devices(agentRecord(1))).on("sync", err(503, "daemon_unavailable"));
    await store.refresh();
    expect(store.get().devices[0]?.revoked).toBe(true);
  });

  it("empties the roster on a gone devices read and reads online next time", async () => {
    const desktop = signedInDesktop();
    const store = await withWorkspace(desktop);
    desktop.on("devices", err(410, "gone"));
    await store.loadRoster(store.scope!);
    expect(store.get().devices).toEqual([]);
    expect(store.get().settings).toBeUndefined();
    expect(store.get().selected.device).toBeUndefined();
    expect(store.rosterRequiresOnline).toBe(true);
    desktop.on("devices", devices(agentRecord(1)));
    await store.loadRoster(store.scope!);
    expect(desktop.last("devices")).toMatchObject({ snapshot: false });
    expect(store.rosterRequiresOnline).toBe(false);
  });

  it("voids a roster load started before a newer one", async () => {
    const desktop = signedInDesktop().on("devices", devices(agentRecord(1)));
    const store = await signedInStore(desktop);
    desktop.hold("devices").on("devices", devices(agentRecord(1), agentRecord(2)));
    const first = store.loadRoster(store.scope!, "live");
    desktop.on("devices", devices());
    const second = store.loadRoster(store.scope!, "live");
    await settle();
    await desktop.release("devices", devices(agentRecord(1), agentRecord(2)));
    await expect(first).resolves.toBe(false);
    await second;
    expect(store.get().devices).toEqual([]);
  });
});

describe("changeWorkspaceAccess", () => {
  it("is confirmed only when the read-back shows the revision exactly one above", async () => {
    const desktop = signedInDesktop();
    const store = await withWorkspace(desktop);
    const shown = store.get().settings!.workspaces!.get(AGENT)!;
    desktop.on("workspace_access", ok({ id: "docs", workspace_access: "workspace-read" }));
    desktop.on("settings", settings(workspace({ access: "workspace-read", revision: "8" })));
    await expect(store.changeWorkspaceAccess(AGENT, shown, "workspace-read")).resolves.toBe("");
    expect(desktop.last("workspace_access")).toEqual({
      op: "workspace_access",
      id: AGENT,
      alias: "docs",
      expected_revision: "7",
      mode: "workspace-read",
      revision: "rev-1",
    });
    const again = store.get().settings!.workspaces!.get(AGENT)!;
    desktop.on("workspace_access", ok({ id: "docs", workspace_access: "read-only" }));
    desktop.on("settings", settings(workspace({ access: "read-only", revision: "10" })));
    await expect(store.changeWorkspaceAccess(AGENT, again, "read-only")).resolves.toBe("workspaceUnconfirmed");
  });

  it.each([
    ["403 forbidden", err(403, "forbidden"), "workspaceRejected", true],
    ["409", err(409, "workspace_changed"), "workspaceChanged", false],
    ["worktree unavailable", err(422, "agent_worktree_unavailable"), "workspaceAccessUnavailable", false],
    ["a lost answer", err(503, "request_unconfirmed"), "workspaceUnconfirmed", false],
    ["another answer", ok({ id: "docs", workspace_access: "workspace-full" }), "workspaceUnconfirmed", false],
  ])("answered %s gives its result", async (_name, answer, result, unbinds) => {
    const desktop = signedInDesktop();
    const store = await withWorkspace(desktop);
    const shown = store.get().settings!.workspaces!.get(AGENT)!;
    desktop.on("workspace_access", answer).on("devices", devices(agentRecord(1))).hold("devices");
    const changing = store.changeWorkspaceAccess(AGENT, shown, "workspace-read");
    await settle();
    if (unbinds) {
      expect(store.get().workspaceBindings.has(AGENT)).toBe(false);
      expect(store.rosterRequiresOnline).toBe(true);
    }
    await desktop.release("devices");
    await expect(changing).resolves.toBe(result);
    if (unbinds) expect(desktop.last("devices")).toMatchObject({ snapshot: false });
    expect(store.deviceWrite).toBe(false);
  });

  it.each([
    ["offline", (store: DesktopStore) => store.set({ synced: false, inbox: { cursors: [] } }), "workspace-read", "workspaceOffline"],
    ["raising beyond the choices", () => undefined, "workspace-full", ""],
    [
      "a device write in flight",
      (store: DesktopStore): void => {
        store.deviceWrite = true;
      },
      "workspace-read",
      "workspaceChanged",
    ],
    ["another page", (store: DesktopStore) => store.set({ page: "home" }), "workspace-read", "workspaceChanged"],
  ] as const)("refuses without sending: %s", async (_name, arrange, mode, result) => {
    const desktop = signedInDesktop().on("workspace_access", ok({ id: "docs", workspace_access: mode }));
    const store = await withWorkspace(desktop);
    const shown = store.get().settings!.workspaces!.get(AGENT)!;
    if (result === "") {
      // Capability "read" allows raising to workspace-read only.
      desktop.on("settings", settings(workspace({ capability: "read" })));
      await store.refresh();
      const limited = store.get().settings!.workspaces!.get(AGENT)!;
      await expect(store.changeWorkspaceAccess(AGENT, limited, mode)).resolves.toBe("workspaceChanged");
    } else {
      arrange(store);
      await expect(store.changeWorkspaceAccess(AGENT, shown, mode)).resolves.toBe(result);
    }
    expect(desktop.count("workspace_access")).toBe(0);
  });
});

describe("deviceAction and checkDeviceRemoval", () => {
  it("refuses to hide an agent that is not revoked, without sending", async () => {
    const desktop = signedInDesktop().on("devices", devices(agentRecord(1)));
    const store = await signedInStore(desktop);
    await expect(store.deviceAction({ op: "hide_agent", id: AGENT })).resolves.toBe("actionUnavailable");
    expect(desktop.count("hide_agent")).toBe(0);
  });

  it("marks a lost removal unconfirmed, and a check with a complete list without the agent confirms it", async () => {
    const desktop = signedInDesktop().on("devices", devices(agentRecord(1), agentRecord(2))).on("remove_agent", err(503, "request_unconfirmed"));
    const store = await signedInStore(desktop);
    await expect(store.deviceAction({ op: "remove_agent", id: AGENT })).resolves.toBe("actionUnavailable");
    expect(store.get().unconfirmedRemovals.has(AGENT)).toBe(true);
    await expect(store.deviceAction({ op: "remove_agent", id: AGENT })).resolves.toBe("actionUnavailable");
    expect(desktop.count("remove_agent")).toBe(1);

    desktop.on("devices", ok({ items: [agentRecord(2)], has_more: true }));
    await expect(store.checkDeviceRemoval(AGENT)).resolves.toBe("unconfirmed");
    desktop.on("devices", devices(agentRecord(2)));
    await expect(store.checkDeviceRemoval(AGENT)).resolves.toBe("missing");
    expect(store.get().unconfirmedRemovals.has(AGENT)).toBe(false);
    expect(store.get().devices.map((agent) => agent.id)).toEqual([makeId("agtc", 2)]);
  });

  it("never lists a removed agent again in the scope, even online", async () => {
    const desktop = signedInDesktop().on("devices", devices(agentRecord(1))).on("remove_agent", ok(null));
    const store = await signedInStore(desktop);
    await expect(store.deviceAction({ op: "remove_agent", id: AGENT })).resolves.toBe("");
    expect(store.get().removed.has(AGENT)).toBe(true);
    await store.loadRoster(store.scope!, "live");
    expect(store.get().devices).toEqual([]);
  });

  it("runs one device write at a time", async () => {
    const desktop = signedInDesktop()
      .on("devices", devices(agentRecord(1, { revoked_at: "2024-01-01T00:00:00Z" })))
      .on("hide_agent", ok(null))
      .hold("hide_agent");
    const store = await signedInStore(desktop);
    const hiding = store.deviceAction({ op: "hide_agent", id: AGENT });
    await expect(store.deviceAction({ op: "hide_agent", id: AGENT })).resolves.toBe("actionUnavailable");
    await desktop.release("hide_agent");
    await expect(hiding).resolves.toBe("");
    expect(store.get().hidden.has(AGENT)).toBe(true);
  });

  it("reports settings changed elsewhere and reads them again", async () => {
    const valid = { name: "A", introduction: "", newMessages: "direct-only", replyPolicy: "automatic", lazyLoading: false, contextMessages: 1 } as const;
    const desktop = signedInDesktop().on("devices", devices(agentRecord(1))).on("save_settings", err(409, "settings_changed"));
    const store = await signedInStore(desktop);
    const settingsReads = desktop.count("settings");
    await expect(store.deviceAction({ op: "save_settings", id: AGENT, settings: valid, expected: valid })).resolves.toBe("settingsChanged");
    expect(desktop.count("settings")).toBe(settingsReads + 1);
  });

  it("voids a write's outcome after the session changed", async () => {
    const desktop = signedInDesktop().on("devices", devices(agentRecord(1))).on("remove_agent", ok(null)).hold("remove_agent");
    const store = await signedInStore(desktop);
    const removing = store.deviceAction({ op: "remove_agent", id: AGENT });
    desktop.on("session", ok({ revision: "R2", version: "1" }));
    await store.refreshSession();
    await desktop.release("remove_agent");
    await expect(removing).resolves.toBe("actionUnavailable");
    expect(store.get().removed.size).toBe(0);
  });
});

describe("local model", () => {
  const report = { env_file: "/e", default_model: null, manual: null, provider: null, status: "missing" };
  it.each([
    ["save answered 422", { op: "save_local_model", settings: { model: null, manual: null } } as const, err(422, "invalid"), "localModelSaveInvalid", true],
    ["save answered with a report that does not read", { op: "save_local_model", settings: { model: null, manual: null } } as const, ok({}), "localModelSaveUnconfirmed", true],
    ["check changed meanwhile", { op: "check_local_model" } as const, err(409, "model_settings_changed"), "localModelCheckChanged", true],
    ["read gone", { op: "local_model" } as const, err(404, "not_found"), "localModelLoadFailed", false],
    ["save succeeded", { op: "save_local_model", settings: { model: null, manual: null } } as const, ok(report), "localModelSaved", true],
  ])("%s", async (_name, request, answer, notice, keepsReport) => {
    const desktop = signedInDesktop().on("local_model", ok(report));
    const store = await signedInStore(desktop);
    await store.localModel({ op: "local_model" });
    desktop.on(request.op, answer);
    await store.localModel(request);
    expect(store.get().localModel.notice).toBe(notice);
    expect(store.get().localModel.report !== undefined).toBe(keepsReport);
    expect(store.get().localModel.pending).toBeUndefined();
  });

  it("lists nothing and sends nothing while a check runs, and maps list failures", async () => {
    const desktop = signedInDesktop().on("check_local_model", ok(report)).hold("check_local_model");
    const store = await signedInStore(desktop);
    const checking = store.localModel({ op: "check_local_model" });
    await expect(store.listModels({ format: "openai", base_url: "https://x.example" })).resolves.toBeUndefined();
    expect(desktop.count("list_local_models")).toBe(0);
    await desktop.release("check_local_model");
    await checking;
    desktop.on("list_local_models", err(400, "model_catalog_timeout"));
    await expect(store.listModels({ format: "openai", base_url: "https://x.example" })).resolves.toBeUndefined();
    expect(store.get().localModel.notice).toBe("localModelListTimeout");
    desktop.on("list_local_models", ok({ models: [{ id: "m", name: "M" }] }));
    await expect(store.listModels({ format: "openai", base_url: "https://x.example" })).resolves.toEqual([{ id: "m", name: "M" }]);
    expect(store.get().localModel.notice).toBeUndefined();
  });
});

describe("idempotency keys", () => {
  it("writes 16 bytes of the secure random source as 32 lower-case hex digits", () => {
    const source = { getRandomValues: <T extends ArrayBufferView | null>(array: T) => {
      new Uint8Array((array as unknown as Uint8Array).buffer).forEach((_, index, bytes) => (bytes[index] = index * 17));
      return array;
    } };
    expect(newIdempotencyKey(source as Pick<Crypto, "getRandomValues">)).toBe("00112233445566778899aabbccddeeff");
    expect(newIdempotencyKey()).toMatch(/^[0-9a-f]{32}$/);
    expect(newIdempotencyKey()).not.toBe(newIdempotencyKey());
  });
});
