// A stand-in for the desktop store in view tests: it holds a view state,
// notifies like the store, and answers each method as the test scripts it.
import { useSyncExternalStore, type ReactNode } from "react";
import { vi } from "vitest";
import type { ViewState } from "../../store";
import type { AgentConnection } from "../../model";
import { viewState } from "./testFixtures";

export class FakeDesktop {
  view: ViewState;
  private readonly listeners = new Set<() => void>();

  constructor(view: ViewState = viewState()) {
    this.view = view;
  }

  get = (): ViewState => this.view;
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  set(patch: Partial<ViewState>): void {
    this.view = { ...this.view, ...patch };
    for (const listener of this.listeners) listener();
  }

  openHelp = vi.fn(async (_target: "contacts" | "agent_cli_setup") => true);
  openAgentDM = vi.fn(async (_id: string) => true);
  select = vi.fn((_kind: "topic" | "dm", _id?: string) => {});
  selectDevice = vi.fn((id?: string) => {
    if (id !== undefined && !this.view.devices.some((connection) => connection.id === id)) return;
    this.set({ page: "devices", selected: { ...this.view.selected, device: id } });
  });
  refresh = vi.fn(async (_explicit?: boolean) => {});
  deviceAction = vi.fn(async (_request: unknown): Promise<"" | "actionUnavailable" | "settingsChanged"> => "");
  checkDeviceRemoval = vi.fn(async (_id: string): Promise<AgentConnection | "missing" | "unconfirmed"> => "unconfirmed");
  changeWorkspaceAccess = vi.fn(
    async (_id: string, _workspace: unknown, _mode: string): Promise<
      | ""
      | "workspaceChanged"
      | "workspaceOffline"
      | "workspaceAccessUnavailable"
      | "workspaceRejected"
      | "workspaceUnconfirmed"
    > => "",
  );
}

/** Renders a view of the fake store's current state, re-rendered on every change. */
export function Live({ desktop, children }: { desktop: FakeDesktop; children: (view: ViewState) => ReactNode }) {
  const view = useSyncExternalStore(desktop.subscribe, desktop.get);
  return <>{children(view)}</>;
}

/** A promise the test settles by hand. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => {
    resolve = done;
  });
  return { promise, resolve };
}
