import { describe, expect, it } from "vitest";
import type { WorkspaceAccess } from "../../model";
import { ACCOUNT, EARLIER, NOW, agent, makeId, overview, settingsRecord, viewState, workspace } from "../people/testFixtures";
import {
  accessOpeners,
  accessTarget,
  canConfirm,
  confirmLabel,
  workspaceCardState,
  type AccessDialogMode,
  type WorkspaceResult,
} from "./workspaceCard";
import { workspaceStatus } from "./workspaceStatus";

const scout = agent(1);
const device = makeId("dev", 1);
const withWorkspaces = overview([[scout.id, settingsRecord()]], { workspaces: [] });
const legacy = overview([[scout.id, settingsRecord()]]);
const bound = new Map([[scout.id, device]]);

describe("workspaceStatus", () => {
  it.each([
    ["no account", { account: undefined }, scout, "workspaceVerify"],
    ["expired grant", {}, agent(1, { expires: EARLIER }), "workspaceVerify"],
    ["revoked grant", {}, agent(1, { revoked: true }), "workspaceVerify"],
    ["unknown grant", {}, agent(1, { expires: Number.NaN }), "workspaceVerify"],
    ["removal unconfirmed", { unconfirmedRemovals: new Set([scout.id]) }, scout, "workspaceVerify"],
    ["no device id", {}, agent(1, { device: { name: "Mac", presence: "online" } }), "workspaceUnbound"],
    ["workspaces, no binding", { settings: withWorkspaces }, scout, "workspaceVerifyOnline"],
    [
      "workspaces, bound elsewhere",
      { settings: withWorkspaces, workspaceBindings: new Map([[scout.id, makeId("dev", 9)]]) },
      scout,
      "workspaceVerifyOnline",
    ],
    ["load failed", { settings: withWorkspaces, workspaceBindings: bound, workspaceLoadFailed: true }, scout, "workspaceLoadFailed"],
    ["load failed, legacy", { settings: legacy, workspaceLoadFailed: true }, scout, "workspaceLoadFailed"],
    ["no settings yet", { settings: undefined }, scout, "checkingList"],
    ["workspaces, none for this agent here", { settings: withWorkspaces, workspaceBindings: bound }, scout, "workspaceNotLocal"],
    ["runtime reports no workspaces", { settings: legacy }, scout, "workspaceLegacy"],
  ])("%s", (_, over, connection, expected) => {
    expect(workspaceStatus(viewState(over), connection, NOW)).toBe(expected);
  });
});

function verified(record = workspace(), over: Record<string, unknown> = {}) {
  return viewState({
    account: ACCOUNT,
    devices: [scout],
    settings: overview([[scout.id, settingsRecord()]], { workspaces: [[scout.id, record]] }),
    workspaceBindings: bound,
    ...over,
  });
}

describe("workspaceCardState", () => {
  const state = (view = verified(), editing = false, last?: WorkspaceResult, connection = scout) =>
    workspaceCardState(view, connection, editing, last, NOW);

  it("offers both raised levels only for full capability with the brask harness", () => {
    expect(state().choices).toEqual(["workspace-read", "workspace-full"]);
    expect(state(verified(workspace({ harness: "codex" }))).choices).toEqual(["workspace-read"]);
    expect(state(verified(workspace({ capability: "read" }))).choices).toEqual(["workspace-read"]);
  });

  it.each([
    ["unavailable", workspace({ available: false }), "workspaceUnavailable", false],
    ["no tools", workspace({ capability: "none" }), "workspaceNoTools", false],
    ["Windows path", workspace({ path: "C:\\work\\scout" }), "workspaceNoTools", false],
    ["Windows path, raised", workspace({ path: "C:\\work\\scout", access: "workspace-full" }), "workspaceNoTools", true],
    ["codex", workspace({ harness: "codex" }), "workspaceCodex", true],
    ["read-only tools", workspace({ capability: "read" }), "workspaceReadTools", true],
    ["full", workspace(), "", true],
  ])("capability hint and manageability: %s", (_, record, hint, manageable) => {
    const card = state(verified(record));
    expect(card.capability).toBe(hint);
    expect(card.manageable).toBe(manageable);
  });

  it("blocks changes offline and while settings are edited, offline first", () => {
    const offline = verified(workspace(), { synced: false, inbox: { cursors: [] } });
    expect(state(offline).status).toBe("workspaceOffline");
    expect(state(offline).refreshOffered).toBe(true);
    expect(state(offline, true).status).toBe("workspaceOffline");
    expect(state(verified(), true).status).toBe("workspaceFinishSettings");
    expect(state(verified(workspace({ capability: "none" })), true).status).toBe("");
    expect(state(verified(), false).status).toBe("");
    expect(state(verified(), false).refreshOffered).toBe(false);
  });

  it("shows a revision-bound result only while the record keeps that revision", () => {
    expect(state(verified(), false, { key: "copied", revision: "7" }).result).toBe("copied");
    expect(state(verified(), false, { key: "copied", revision: "6" }).result).toBeUndefined();
    expect(state(verified(), false, { key: "workspaceChanged" }).result).toBe("workspaceChanged");
  });

  it("softens an unavailable directory's refusal and offers a refresh after failures", () => {
    const gone = verified(workspace({ available: false }));
    expect(state(gone, false, { key: "workspaceAccessUnavailable" }).result).toBe("workspaceAccessNotIncreased");
    expect(state(verified(), false, { key: "workspaceAccessUnavailable" }).result).toBe("workspaceAccessUnavailable");
    for (const key of ["workspaceUnconfirmed", "workspaceRejected", "workspaceChanged"] as const) {
      expect(state(verified(), false, { key }).refreshOffered).toBe(true);
    }
    expect(state(verified(), false, { key: "workspaceSaved", revision: "7" }).refreshOffered).toBe(false);
  });

  it("offers a refresh to verify an agent that may still hold access, never during a removal check", () => {
    const noAccount = verified(workspace(), { account: undefined });
    expect(state(noAccount).refreshOffered).toBe(true);
    expect(state(verified(), false, undefined, agent(1, { revoked: true })).refreshOffered).toBe(false);
    expect(state(verified(), false, undefined, agent(1, { expires: EARLIER })).refreshOffered).toBe(false);
    const checking = verified(workspace(), { unconfirmedRemovals: new Set([scout.id]) });
    expect(state(checking).status).toBe("workspaceVerify");
    expect(state(checking).refreshOffered).toBe(false);
  });
});

describe("the access dialog's choices", () => {
  it.each<[WorkspaceAccess, readonly WorkspaceAccess[], boolean, WorkspaceAccess | null, boolean]>([
    ["read-only", ["workspace-read", "workspace-full"], true, null, false],
    ["workspace-read", ["workspace-read", "workspace-full"], true, "workspace-read", true],
    ["workspace-full", ["workspace-read", "workspace-full"], true, "workspace-full", true],
    ["workspace-read", ["workspace-read"], false, "workspace-read", true],
    ["workspace-full", [], false, null, true],
    ["read-only", [], false, null, false],
  ])("access %s with choices %j", (access, choices, change, initial, revoke) => {
    expect(accessOpeners({ access }, choices)).toEqual({ change, initial, revoke });
  });

  it("confirms only a real change, read-only always reachable by revoking", () => {
    const raised = { access: "workspace-full" as const };
    const cases: Array<[AccessDialogMode, string, boolean]> = [
      [{ kind: "revoke" }, "workspaceConfirmRevoke", true],
      [{ kind: "choose", level: null }, "workspaceConfirm", false],
      [{ kind: "choose", level: "workspace-full" }, "workspaceConfirmWrite", false],
      [{ kind: "choose", level: "workspace-read" }, "workspaceConfirmRead", true],
    ];
    for (const [mode, label, allowed] of cases) {
      expect(confirmLabel(mode)).toBe(label);
      expect(canConfirm(mode, raised, false)).toBe(allowed);
      expect(canConfirm(mode, raised, true)).toBe(false);
    }
    expect(accessTarget({ kind: "revoke" })).toBe("read-only");
  });
});
