// Why the working-directory card shows no directory for an agent.

import { grantState, type AgentConnection } from "../../model";
import type { TextKey } from "../../i18n";
import type { WorkspaceView } from "../../model";

export type WorkspaceStatusKey = Extract<
  TextKey,
  | "workspaceVerify"
  | "workspaceUnbound"
  | "workspaceVerifyOnline"
  | "workspaceLoadFailed"
  | "checkingList"
  | "workspaceNotLocal"
  | "workspaceLegacy"
>;

/** The first reason that holds, from the weakest trust upwards. */
export function workspaceStatus(
  view: WorkspaceView,
  connection: Pick<AgentConnection, "id" | "revoked" | "expires" | "device">,
  now: number = Date.now(),
): WorkspaceStatusKey {
  if (view.account === undefined || grantState(connection, now) !== "active" || view.unconfirmedRemovals.has(connection.id)) {
    return "workspaceVerify";
  }
  const deviceId = connection.device?.id;
  if (deviceId === undefined) return "workspaceUnbound";
  const carriesWorkspaces = view.settings?.workspaces !== undefined;
  if (carriesWorkspaces && view.workspaceBindings.get(connection.id) !== deviceId) return "workspaceVerifyOnline";
  if (view.workspaceLoadFailed) return "workspaceLoadFailed";
  if (view.settings === undefined) return "checkingList";
  if (carriesWorkspaces) return "workspaceNotLocal";
  return "workspaceLegacy";
}
