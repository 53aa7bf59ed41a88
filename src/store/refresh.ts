// The refresh cycle: a session read, the inbox, one sync per session scope,
// then the account and, in parallel, the lists, the roster, the contacts and
// the unread count, and last the open room's history.

import { isGoneError } from "../desktop/errors";
import type { SessionScope } from "../desktop/sessionCalls";
import { grantState, isOnline, parseAccount, parseContact, parseDate, parseUnread, readList, type Account } from "../model";
import { member } from "../model/json";
import type { DesktopStore, RosterMode, SyncJob } from "./desktopStore";
import { keepIdentity } from "./keepIdentity";
import { accountConfirmed, confirmAccount, giveBackDrafts } from "./keptDraftSteps";
import type { Token } from "./tokens";
import type { ViewPatch } from "./viewState";

export async function refresh(store: DesktopStore, explicit: boolean): Promise<void> {
  await store.refreshSession();
  const scope = store.scope;
  if (scope === undefined) return;
  void store.refreshInbox();
  const running = store.syncJob;
  if (running !== undefined && running.scope === scope) {
    if (!explicit || running.explicit) return running.task;
    // An explicit refresh must sync after the person asked: a background
    // job that began earlier does not count, so it runs once more after it.
    await running.task;
    if (store.scope !== scope) return;
    return store.refresh(true);
  }
  if (explicit) store.set({ syncing: true, notice: undefined });
  const job: { -readonly [K in keyof SyncJob]: SyncJob[K] } = { scope, explicit, task: Promise.resolve() };
  store.syncJob = job;
  job.task = runSync(store, scope, explicit).finally(() => {
    if (store.syncJob === job) store.syncJob = undefined;
  });
  return job.task;
}

async function runSync(store: DesktopStore, scope: SessionScope, explicit: boolean): Promise<void> {
  try {
    // The first picture of a session comes from the runtime's cache.
    if (store.view.account === undefined) await store.load(scope, store.roster, false);
    if (store.scope !== scope) return;
    const rosterToken = store.deviceWrite ? undefined : store.roster;
    let synced = false;
    try {
      synced = Number.isFinite(parseDate(member(await store.call(scope, { op: "sync" }), "synced_at")));
    } catch (error) {
      if (store.scope === scope && (explicit || store.view.account === undefined)) {
        const notice = store.errorNotice(error);
        store.set({ notice: notice === "localUnavailable" && store.view.account !== undefined ? "refreshFailed" : notice });
      }
    }
    if (store.scope !== scope) return;
    if (synced && store.roomsRequireOnline) store.saveDenials(scope.revision, store.view.denied, true);
    if (synced !== store.view.synced) {
      const clearNotice = synced && store.view.notice === "refreshFailed";
      store.set(clearNotice ? { synced, notice: undefined } : { synced });
    }
    await store.load(scope, rosterToken, explicit, synced);
  } finally {
    if (store.scope === scope && store.view.syncing) store.set({ syncing: false });
  }
}

/** Whether the roster must be read online although the sync failed. */
function needsLiveRoster(store: DesktopStore, explicit: boolean, synced: boolean | undefined): boolean {
  if (synced !== false) return false;
  const view = store.view;
  if (!explicit && !isOnline(view)) return false;
  const now = Date.now();
  const revokedListed = explicit && view.devices.some((connection) => connection.revoked);
  const unbound =
    view.settings?.workspaces !== undefined &&
    view.devices.some(
      (connection) =>
        grantState(connection, now) === "active" &&
        connection.device?.id !== undefined &&
        view.workspaceBindings.get(connection.id) !== connection.device.id,
    );
  return revokedListed || unbound;
}

export async function load(
  store: DesktopStore,
  scope: SessionScope,
  rosterToken: Token | undefined,
  explicit: boolean,
  synced: boolean | undefined,
): Promise<void> {
  let account: Account;
  try {
    account = parseAccount(await store.read(scope, { op: "account" }));
  } catch (error) {
    if (store.scope !== scope) return;
    if (isGoneError(error)) store.reject(scope);
    else if (store.view.account !== undefined) {
      if (rosterToken === store.roster && !store.deviceWrite) store.setRoster({ workspaceLoadFailed: true });
    } else store.set({ notice: store.errorNotice(error) });
    return;
  }
  if (store.scope !== scope) return;
  const shown = store.view.account;
  if (shown !== undefined && shown.id !== account.id) {
    store.reject(scope);
    return;
  }
  if (shown === undefined) {
    store.set({ account, notice: undefined });
    giveBackDrafts(store);
    void store.refreshInbox();
  } else {
    store.set({ account });
  }

  const mode: RosterMode = synced === true ? "synced" : needsLiveRoster(store, explicit, synced) ? "live" : "snapshot";
  const work: Array<Promise<unknown>> = [store.loadRooms(scope, "topic", explicit), store.loadRooms(scope, "dm", explicit)];
  if (rosterToken === store.roster && !store.deviceWrite) work.push(store.loadRoster(scope, mode));
  // Whose words are typed here is asked of the service itself, once per session.
  if (!accountConfirmed(store, scope)) work.push(confirmAccount(store, scope));
  work.push(
    store.loadPart(
      scope,
      "contacts",
      (answer) => ({ contacts: keepIdentity(store.view.contacts, readList(answer, parseContact)), loaded: { ...store.view.loaded, contacts: true } }),
      { contacts: [] },
    ),
    store.loadPart(
      scope,
      "unread",
      (answer): ViewPatch => {
        const unread = parseUnread(answer);
        return unread === undefined ? {} : { unread };
      },
      { unread: null },
    ),
  );
  await Promise.all(work);
  if (store.scope !== scope) return;
  const room = store.activeRoom();
  if (room !== undefined) await store.loadHistory(room, "background");
}

export async function loadPart(
  store: DesktopStore,
  scope: SessionScope,
  op: "contacts" | "unread",
  onSuccess: (answer: unknown) => ViewPatch,
  onGone: ViewPatch,
): Promise<void> {
  try {
    const answer = await store.read(scope, { op });
    if (store.scope === scope) store.set(onSuccess(answer));
  } catch (error) {
    if (store.scope === scope && isGoneError(error)) store.set(onGone);
  }
}
