// Rules over the store's view state that several views share. They take
// only the fields they read, so the store's `ViewState` fits as it is.

import { grantState } from "./agents";
import type { Account, AgentConnection, AgentWorkspace, InboxListing, SettingsOverview } from "./records";

export interface OnlineView {
  readonly synced: boolean;
  readonly inbox: { readonly data?: InboxListing; readonly failed?: boolean };
}

/** The page counts as online after a good sync or a good inbox read. */
export function isOnline(view: OnlineView): boolean {
  return view.synced === true || (view.inbox.data !== undefined && view.inbox.failed !== true);
}

export interface WorkspaceView {
  readonly account?: Account;
  readonly workspaceLoadFailed: boolean;
  readonly removed: ReadonlySet<string>;
  readonly unconfirmedRemovals: ReadonlySet<string>;
  readonly settings?: SettingsOverview;
  /** Agent id to the device id an authoritative roster read bound it to. */
  readonly workspaceBindings: ReadonlyMap<string, string>;
}

/**
 * The agent's working directory, but only while everything that vouches for
 * it agrees: an account is shown, the roster read did not fail, the agent is
 * neither removed nor awaiting a removal check, its grant is active, and its
 * device is the one the settings name and the roster bound it to.
 */
export function verifiedWorkspace(
  view: WorkspaceView,
  connection: Pick<AgentConnection, "id" | "revoked" | "expires" | "device">,
  now: number = Date.now(),
): AgentWorkspace | undefined {
  const workspace = view.settings?.workspaces?.get(connection.id);
  if (workspace === undefined || view.account === undefined || view.workspaceLoadFailed) return undefined;
  if (view.removed.has(connection.id) || view.unconfirmedRemovals.has(connection.id)) return undefined;
  if (grantState(connection, now) !== "active") return undefined;
  const deviceId = connection.device?.id;
  if (deviceId === undefined || deviceId !== workspace.deviceId) return undefined;
  return view.workspaceBindings.get(connection.id) === deviceId ? workspace : undefined;
}
