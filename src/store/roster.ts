// The user's agents: the roster of agent connections, their settings and
// working directories, and the writes on them, each read back.

import type { SessionScope } from "../desktop/sessionCalls";
import type { AgentWorkspace, WorkspaceAccess } from "../model";
import type { DesktopStore, DeviceActionRequest, DeviceActionResult, RemovalCheck, RosterMode, WorkspaceResult } from "./desktopStore";
import type { ViewPatch } from "./viewState";

export async function loadRoster(store: DesktopStore, scope: SessionScope, mode: RosterMode): Promise<boolean> {
  void store, scope, mode;
  return false;
}

export function setRoster(store: DesktopStore, patch: ViewPatch, authoritative: boolean): void {
  void authoritative;
  store.set(patch);
}

export function denyWorkspace(store: DesktopStore, agentId: string): void {
  void store, agentId;
}

export async function changeWorkspaceAccess(
  store: DesktopStore,
  agentId: string,
  workspace: AgentWorkspace | undefined,
  mode: WorkspaceAccess,
): Promise<WorkspaceResult> {
  void store, agentId, workspace, mode;
  return "workspaceUnconfirmed";
}

export async function deviceAction(store: DesktopStore, request: DeviceActionRequest): Promise<DeviceActionResult> {
  void store, request;
  return "actionUnavailable";
}

export async function checkDeviceRemoval(store: DesktopStore, agentId: string): Promise<RemovalCheck> {
  void store, agentId;
  return "unconfirmed";
}
