// The user's agents: the roster of agent connections, their settings and
// working directories, and the writes on them. A working directory is shown,
// and its access may be raised, only while an authoritative read confirmed
// which device the agent runs on; every write is read back; one device write
// runs at a time.

import { isGoneError, normalizeError } from "../desktop/errors";
import type { SessionScope } from "../desktop/sessionCalls";
import {
  grantState,
  isNextWorkspaceRevision,
  isOnline,
  isValidAgentSettings,
  parseAgentConnection,
  parseAgentSettings,
  parseSettingsOverview,
  readList,
  verifiedWorkspace,
  workspaceChoices,
  type AgentConnection,
  type AgentWorkspace,
  type WorkspaceAccess,
} from "../model";
import { invalidResponse } from "../model/errors";
import { member } from "../model/json";
import type { DesktopStore, DeviceActionRequest, DeviceActionResult, RemovalCheck, RosterMode, WorkspaceResult } from "./desktopStore";
import { newToken } from "./tokens";
import { applyPatch, type Selection, type ViewPatch } from "./viewState";

type MutablePatch = { -readonly [K in keyof ViewPatch]: ViewPatch[K] };

function withoutDevice(selected: Selection): Selection {
  const next = { ...selected };
  delete next.device;
  return next;
}

function withoutKey<V>(map: ReadonlyMap<string, V>, key: string): Map<string, V> {
  const copy = new Map(map);
  copy.delete(key);
  return copy;
}

export function setRoster(store: DesktopStore, patch: ViewPatch, authoritative: boolean): void {
  const now = Date.now();
  const next: MutablePatch = { ...patch };
  if (patch.devices !== undefined) {
    const current = store.view.workspaceBindings;
    const bindings = new Map<string, string>();
    for (const connection of patch.devices) {
      const device = connection.device?.id;
      if (device === undefined || grantState(connection, now) !== "active") continue;
      if (authoritative || current.get(connection.id) === device) bindings.set(connection.id, device);
    }
    next.workspaceBindings = bindings;
  }
  const merged = applyPatch(store.view, next);
  const settings = merged.settings;
  if (settings?.workspaces !== undefined) {
    const verified = new Map<string, AgentWorkspace>();
    for (const connection of merged.devices) {
      const workspace = verifiedWorkspace(merged, connection, now);
      if (workspace !== undefined) verified.set(connection.id, workspace);
    }
    next.settings = { ...settings, workspaces: verified };
  }
  store.set(next);
}

export function denyWorkspace(store: DesktopStore, agentId: string): void {
  store.rosterRequiresOnline = true;
  store.setRoster({ workspaceBindings: withoutKey(store.view.workspaceBindings, agentId) });
}

export async function loadRoster(store: DesktopStore, scope: SessionScope, mode: RosterMode): Promise<boolean> {
  if (store.scope !== scope) return false;
  const token = newToken();
  store.roster = token;
  const counts = (): boolean => store.scope === scope && store.roster === token;
  const online = store.rosterRequiresOnline || mode === "live";

  const devicesRead = (async (): Promise<boolean> => {
    try {
      const answer = await store.read(scope, { op: "devices" }, !online);
      if (!counts()) return false;
      const authoritative = online || mode === "synced";
      const removed = store.view.removed;
      const records = new Map<string, AgentConnection>();
      for (const connection of readList(answer, parseAgentConnection)) {
        if (!removed.has(connection.id)) records.set(connection.id, connection);
      }
      if (!authoritative) {
        // A cache read never makes a revoked agent active again.
        for (const connection of store.view.devices) {
          if (connection.revoked) records.set(connection.id, connection);
        }
      }
      store.rosterRequiresOnline = false;
      store.setRoster({ devices: [...records.values()], loaded: { ...store.view.loaded, devices: true } }, authoritative);
      return true;
    } catch (error) {
      if (!counts()) return false;
      if (isGoneError(error)) {
        store.roster = newToken();
        store.rosterRequiresOnline = true;
        store.setRoster({ devices: [], settings: undefined, selected: withoutDevice(store.view.selected) });
      } else {
        store.setRoster({ workspaceLoadFailed: true });
      }
      return false;
    }
  })();
  if (online) {
    await devicesRead;
    if (!counts()) return false;
  }

  const settingsRead = (async (): Promise<void> => {
    try {
      const overview = parseSettingsOverview(await store.call(scope, { op: "settings" }));
      const devicesReadOk = await devicesRead;
      if (counts()) store.setRoster({ settings: overview, workspaceLoadFailed: !devicesReadOk });
    } catch (error) {
      if (!counts()) return;
      store.setRoster(isGoneError(error) ? { workspaceLoadFailed: true, settings: undefined } : { workspaceLoadFailed: true });
    }
  })();
  await Promise.all([devicesRead, settingsRead]);
  return counts() && !store.view.workspaceLoadFailed;
}

function workspaceFailure(store: DesktopStore, agentId: string, failure: unknown): WorkspaceResult {
  const error = normalizeError(failure);
  if (error.status === 403 || error.status === 404 || error.status === 410) store.denyWorkspace(agentId);
  if (error.code === "agent_worktree_unavailable") return "workspaceAccessUnavailable";
  if (error.status === 409) return "workspaceChanged";
  if (error.status >= 400 && error.status <= 499) return "workspaceRejected";
  return "workspaceUnconfirmed";
}

export async function changeWorkspaceAccess(
  store: DesktopStore,
  agentId: string,
  workspace: AgentWorkspace | undefined,
  mode: WorkspaceAccess,
): Promise<WorkspaceResult> {
  const scope = store.scope;
  const view = store.view;
  const listed = view.devices.find((connection) => connection.id === agentId);
  if (scope === undefined || listed === undefined || workspace === undefined || store.deviceWrite) return "workspaceChanged";
  if (view.page !== "devices" || view.selected.device !== agentId) return "workspaceChanged";
  // The card must show the very record the last settings read verified.
  if (verifiedWorkspace(view, listed) !== workspace || mode === workspace.access) return "workspaceChanged";
  if (mode !== "read-only" && !workspaceChoices(workspace).includes(mode)) return "workspaceChanged";
  if (!isOnline(view)) return "workspaceOffline";

  const selection = store.selection;
  store.deviceWrite = true;
  store.roster = newToken();
  try {
    let outcome: WorkspaceResult | undefined;
    try {
      const answer = await store.call(scope, {
        op: "workspace_access",
        id: agentId,
        alias: workspace.alias,
        expected_revision: workspace.revision,
        mode,
      });
      if (member(answer, "id") !== workspace.alias || member(answer, "workspace_access") !== mode) outcome = "workspaceUnconfirmed";
    } catch (failure) {
      if (store.scope !== scope) return "workspaceUnconfirmed";
      outcome = workspaceFailure(store, agentId, failure);
    }
    if (store.scope !== scope) return "workspaceUnconfirmed";
    const loaded = await store.loadRoster(scope);
    if (outcome !== undefined) return outcome;
    if (!loaded || store.selection !== selection) return "workspaceUnconfirmed";
    const now = store.view.devices.find((connection) => connection.id === agentId);
    const after = now === undefined ? undefined : verifiedWorkspace(store.view, now);
    const confirmed =
      after !== undefined &&
      after.alias === workspace.alias &&
      after.deviceId === workspace.deviceId &&
      after.path === workspace.path &&
      after.mode === workspace.mode &&
      after.harness === workspace.harness &&
      after.access === mode &&
      (mode === "read-only" || workspaceChoices(after).includes(mode)) &&
      isNextWorkspaceRevision(after.revision, workspace.revision);
    return confirmed ? "" : "workspaceUnconfirmed";
  } finally {
    if (store.scope === scope) store.deviceWrite = false;
  }
}

function refusesAction(store: DesktopStore, request: DeviceActionRequest, listed: AgentConnection): boolean {
  switch (request.op) {
    case "hide_agent":
      return !listed.revoked;
    case "remove_agent":
      return store.view.unconfirmedRemovals.has(listed.id);
    case "save_settings":
      return (
        grantState(listed) !== "active" || !isValidAgentSettings(request.settings) || !isValidAgentSettings(request.expected)
      );
  }
}

export async function deviceAction(store: DesktopStore, request: DeviceActionRequest): Promise<DeviceActionResult> {
  const scope = store.scope;
  const agentId = request.id;
  const listed = store.view.devices.find((connection) => connection.id === agentId);
  if (scope === undefined || listed === undefined || store.deviceWrite) return "actionUnavailable";
  if (refusesAction(store, request, listed)) return "actionUnavailable";
  store.deviceWrite = true;
  store.roster = newToken();
  try {
    let answer: unknown;
    try {
      answer = await store.call(scope, request);
    } catch (failure) {
      return await deviceActionFailed(store, scope, request, failure);
    }
    if (store.scope !== scope) return "actionUnavailable";
    store.roster = newToken();
    const view = store.view;
    switch (request.op) {
      case "hide_agent":
        store.set({ hidden: new Set(view.hidden).add(agentId) });
        break;
      case "remove_agent": {
        const patch: MutablePatch = {
          devices: view.devices.filter((connection) => connection.id !== agentId),
          removed: new Set(view.removed).add(agentId),
          selected: withoutDevice(view.selected),
          preparations: view.preparations.filter((preparation) => preparation.agent !== agentId),
        };
        if (view.settings !== undefined) patch.settings = { ...view.settings, items: withoutKey(view.settings.items, agentId) };
        store.setRoster(patch);
        break;
      }
      case "save_settings": {
        const saved = parseAgentSettings(answer);
        const settings = view.settings;
        if (saved === undefined || settings === undefined) {
          return await deviceActionFailed(store, scope, request, invalidResponse());
        }
        store.setRoster({ settings: { ...settings, items: new Map(settings.items).set(agentId, saved) } });
        if (settings.workspaces?.has(agentId) === true) await store.loadRoster(scope);
        break;
      }
    }
    return store.scope === scope ? "" : "actionUnavailable";
  } finally {
    if (store.scope === scope) store.deviceWrite = false;
  }
}

async function deviceActionFailed(
  store: DesktopStore,
  scope: SessionScope,
  request: DeviceActionRequest,
  failure: unknown,
): Promise<DeviceActionResult> {
  const error = normalizeError(failure);
  const agentId = request.id;
  if (request.op === "remove_agent") {
    // The removal may have happened: only a check can tell. A reset of the
    // view under the same session still owes the person that check.
    const sameSession = store.scope?.revision === scope.revision && error.code === "revocation_unconfirmed";
    if (store.scope === scope || sameSession) {
      store.setRoster({ unconfirmedRemovals: new Set(store.view.unconfirmedRemovals).add(agentId) });
    }
  }
  if (request.op === "save_settings" && store.scope === scope) {
    const gone = isGoneError(error);
    if (gone) store.denyWorkspace(agentId);
    if (gone || error.code === "settings_changed") await store.loadRoster(scope);
    if (error.code === "settings_changed") return "settingsChanged";
  }
  return "actionUnavailable";
}

export async function checkDeviceRemoval(store: DesktopStore, agentId: string): Promise<RemovalCheck> {
  const scope = store.scope;
  if (scope === undefined || store.deviceWrite || !store.view.unconfirmedRemovals.has(agentId)) return "unconfirmed";
  store.deviceWrite = true;
  const token = newToken();
  store.roster = token;
  try {
    const [devices, settings] = await Promise.all([store.read(scope, { op: "devices" }, false), store.call(scope, { op: "settings" })]);
    if (store.scope !== scope || store.roster !== token) return "unconfirmed";
    const removed = store.view.removed;
    const records = readList(devices, parseAgentConnection).filter((connection) => !removed.has(connection.id));
    const record = records.find((connection) => connection.id === agentId);
    const overview = parseSettingsOverview(settings);
    const complete = Array.isArray(member(devices, "items")) && member(devices, "has_more") === false;
    if (record === undefined && (!complete || overview.items.has(agentId) || overview.workspaces?.has(agentId) === true)) {
      return "unconfirmed";
    }
    const view = store.view;
    const unconfirmed = new Set(view.unconfirmedRemovals);
    unconfirmed.delete(agentId);
    const update: MutablePatch = { unconfirmedRemovals: unconfirmed, settings: overview, workspaceLoadFailed: false, devices: records };
    if (record === undefined && view.selected.device === agentId) update.selected = withoutDevice(view.selected);
    store.setRoster(update, true);
    return record ?? "missing";
  } catch {
    return "unconfirmed";
  } finally {
    if (store.scope === scope) store.deviceWrite = false;
  }
}
