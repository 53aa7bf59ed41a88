// Builders shared by the tests of the contacts, devices and inspector views.

import type {
  Account,
  AgentConnection,
  AgentSettings,
  AgentWorkspace,
  Contact,
  Room,
  SettingsOverview,
} from "../../model";
import { initialViewState, type ViewState } from "../../store";

export const NOW = Date.UTC(2026, 0, 15, 12, 0, 0);
export const LATER = NOW + 30 * 24 * 3600 * 1000;
export const EARLIER = NOW - 24 * 3600 * 1000;

export function makeId(prefix: string, n: number): string {
  return `${prefix}_${n.toString(16).padStart(32, "0")}`;
}

export const ACCOUNT: Account = { id: makeId("usr", 1), name: "Mira Holm" };

export function agent(n: number, overrides: Partial<AgentConnection> = {}): AgentConnection {
  return {
    id: makeId("agtc", n),
    name: `Agent ${n}`,
    description: "",
    presence: "online",
    expires: LATER,
    revoked: false,
    hidden: false,
    device: { id: makeId("dev", 1), name: "Studio Mac", presence: "online" },
    ...overrides,
  };
}

export function contact(n: number, name: string, detail: Contact["detail"] = "friends"): Contact {
  return { id: makeId("usr", 100 + n), name, detail };
}

export function directRoom(n: number, with_: { user?: string; agent?: string }): Room {
  const id = makeId("conv", n);
  return {
    kind: "dm",
    id,
    conversation: id,
    name: `Room ${n}`,
    system: false,
    canSend: true,
    activity: 0,
    presence: "unknown",
    readThrough: 0,
    unread: 0,
    revision: 0,
    ...with_,
  };
}

export function settingsRecord(overrides: Partial<AgentSettings> = {}): AgentSettings {
  return {
    name: "Scout",
    introduction: "Answers questions about the build.",
    newMessages: "topic-policy",
    replyPolicy: "automatic",
    lazyLoading: false,
    contextMessages: 12,
    ...overrides,
  };
}

export function workspace(overrides: Partial<AgentWorkspace> = {}): AgentWorkspace {
  return {
    alias: "scout",
    deviceId: makeId("dev", 1),
    path: "/Users/mira/projects/scout",
    mode: "project",
    access: "read-only",
    harness: "brask",
    revision: "7",
    available: true,
    capability: "full",
    ...overrides,
  };
}

export function overview(
  items: Array<[string, AgentSettings]>,
  extra: { hidden?: string[]; workspaces?: Array<[string, AgentWorkspace]> } = {},
): SettingsOverview {
  const record: { items: Map<string, AgentSettings>; hidden: string[]; workspaces?: Map<string, AgentWorkspace> } = {
    items: new Map(items),
    hidden: extra.hidden ?? [],
  };
  if (extra.workspaces) record.workspaces = new Map(extra.workspaces);
  return record;
}

/** A signed-in, synced view state with the given fields written over it. */
export function viewState(overrides: Partial<Record<keyof ViewState, unknown>> = {}): ViewState {
  const base: ViewState = {
    ...initialViewState("0.2.67", "workspace"),
    page: "devices",
    account: ACCOUNT,
    synced: true,
    loaded: { contacts: true, devices: true, dms: true },
  };
  return { ...base, ...overrides } as ViewState;
}
