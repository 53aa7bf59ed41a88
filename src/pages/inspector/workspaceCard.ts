// What the working-directory card shows and offers, derived from the view
// state, the agent and the card's last result.

import {
  grantState,
  isOnline,
  verifiedWorkspace,
  workspaceChoices,
  type AgentConnection,
  type AgentWorkspace,
  type OnlineView,
  type WorkspaceAccess,
  type WorkspaceView,
} from "../../model";
import type { TextKey } from "../../i18n";
import { workspaceStatus } from "./workspaceStatus";

/** A result of the card; `revision` ties it to one workspace record. */
export interface WorkspaceResult {
  readonly key: TextKey;
  readonly revision?: string;
}

export type WorkspaceCardView = WorkspaceView & OnlineView;

export interface WorkspaceCardState {
  readonly workspace?: AgentWorkspace;
  readonly choices: readonly WorkspaceAccess[];
  /** Access can be raised, or lowered from a raised level. */
  readonly manageable: boolean;
  /** Why changes are not offered now (empty when they are). */
  readonly status: TextKey | "";
  /** What this runtime and directory allow (empty when nothing to say). */
  readonly capability: TextKey | "";
  /** The result to show, as shown. */
  readonly result?: TextKey;
  readonly refreshOffered: boolean;
}

const REFRESH_STATUSES: ReadonlySet<string> = new Set(["workspaceLoadFailed", "workspaceOffline", "workspaceVerifyOnline"]);
const REFRESH_RESULTS: ReadonlySet<string> = new Set([
  "workspaceUnconfirmed",
  "workspaceRejected",
  "workspaceChanged",
  "workspaceAccessUnavailable",
]);

function capabilityHint(workspace: AgentWorkspace, choices: readonly WorkspaceAccess[]): TextKey | "" {
  if (!workspace.available) return "workspaceUnavailable";
  if (choices.length === 0) return "workspaceNoTools";
  if (workspace.harness === "codex") return "workspaceCodex";
  return choices.includes("workspace-full") ? "" : "workspaceReadTools";
}

export function workspaceCardState(
  view: WorkspaceCardView,
  agent: AgentConnection,
  editing: boolean,
  last: WorkspaceResult | undefined,
  now: number = Date.now(),
): WorkspaceCardState {
  const workspace = verifiedWorkspace(view, agent, now);
  const choices = workspace === undefined ? [] : workspaceChoices(workspace);
  const manageable = workspace !== undefined && (choices.length > 0 || workspace.access !== "read-only");
  let status: TextKey | "";
  if (workspace === undefined) status = workspaceStatus(view, agent, now);
  else if (!isOnline(view)) status = "workspaceOffline";
  else if (editing && manageable) status = "workspaceFinishSettings";
  else status = "";
  const capability = workspace === undefined ? "" : capabilityHint(workspace, choices);

  // A result tied to a revision lasts only while the record keeps it.
  const current = last !== undefined && (last.revision === undefined || last.revision === workspace?.revision) ? last : undefined;
  let result = current?.key;
  if (result === "workspaceAccessUnavailable" && capability === "workspaceUnavailable") result = "workspaceAccessNotIncreased";

  const grant = grantState(agent, now);
  const refreshOffered =
    !view.unconfirmedRemovals.has(agent.id) &&
    (capability === "workspaceUnavailable" ||
      REFRESH_STATUSES.has(status) ||
      (status === "workspaceVerify" && grant !== "revoked" && grant !== "expired") ||
      (current !== undefined && REFRESH_RESULTS.has(current.key)));

  const state: { -readonly [K in keyof WorkspaceCardState]: WorkspaceCardState[K] } = {
    choices,
    manageable,
    status,
    capability,
    refreshOffered,
  };
  if (workspace !== undefined) state.workspace = workspace;
  if (result !== undefined) state.result = result;
  return state;
}

/** The dialog's mode: picking a level, or revoking to read-only. */
export type AccessDialogMode = { readonly kind: "choose"; readonly level: WorkspaceAccess | null } | { readonly kind: "revoke" };

export interface AccessOpeners {
  /** "Change access": some offered level differs from the current one. */
  readonly change: boolean;
  /** The level chosen when "Change access" opens the dialog. */
  readonly initial: WorkspaceAccess | null;
  /** "Revoke file access": the current access is raised. */
  readonly revoke: boolean;
}

export function accessOpeners(workspace: Pick<AgentWorkspace, "access">, choices: readonly WorkspaceAccess[]): AccessOpeners {
  return {
    change: choices.some((level) => level !== workspace.access),
    initial: choices.includes(workspace.access) ? workspace.access : null,
    revoke: workspace.access !== "read-only",
  };
}

/** The level the dialog would set. */
export function accessTarget(mode: AccessDialogMode): WorkspaceAccess | null {
  return mode.kind === "revoke" ? "read-only" : mode.level;
}

export function confirmLabel(mode: AccessDialogMode): TextKey {
  if (mode.kind === "revoke") return "workspaceConfirmRevoke";
  if (mode.level === "workspace-full") return "workspaceConfirmWrite";
  if (mode.level === "workspace-read") return "workspaceConfirmRead";
  return "workspaceConfirm";
}

/** The confirm button works only for a real change while nothing else runs. */
export function canConfirm(mode: AccessDialogMode, workspace: Pick<AgentWorkspace, "access">, disabled: boolean): boolean {
  const target = accessTarget(mode);
  return !disabled && target !== null && target !== workspace.access;
}
