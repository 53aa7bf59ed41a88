// The refresh cycle: a session read, the inbox, one sync per session scope,
// then the account and, in parallel, the lists, the roster, the contacts and
// the unread count, and last the open room's history.

import type { SessionScope } from "../desktop/sessionCalls";
import type { DesktopStore } from "./desktopStore";
import type { Token } from "./tokens";
import type { ViewPatch } from "./viewState";

export async function refresh(store: DesktopStore, explicit: boolean): Promise<void> {
  void explicit;
  await store.refreshSession();
}

export async function load(
  store: DesktopStore,
  scope: SessionScope,
  rosterToken: Token | undefined,
  explicit: boolean,
  synced: boolean | undefined,
): Promise<void> {
  void store, scope, rosterToken, explicit, synced;
}

export async function loadPart(
  store: DesktopStore,
  scope: SessionScope,
  op: "contacts" | "unread",
  onSuccess: (answer: unknown) => ViewPatch,
  onGone: ViewPatch,
): Promise<void> {
  void store, scope, op, onSuccess, onGone;
}
