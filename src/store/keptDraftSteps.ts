// The session steps that apply the kept-draft rules (keptDrafts.ts) to the
// store: keeping the view's drafts before a session change, learning whose
// session is shown from the service itself, giving kept drafts back, the
// person's own acts on a kept text, and a sign-out's discard. This module
// alone writes `store.keptDrafts` and `store.confirmedAccount`.

import type { SessionScope } from "../desktop/sessionCalls";
import { parseAccount } from "../model";
import type { DesktopStore } from "./desktopStore";
import {
  keptOfView,
  mayShow,
  placed,
  unsentDrafts,
  usedKeptText,
  withAccountOf,
  type KeptDraft,
  type ShownSession,
} from "./keptDrafts";

/** The one writer of the kept drafts. */
function hold(store: DesktopStore, kept: readonly KeptDraft[]): void {
  store.keptDrafts = kept;
}

function newKey(store: DesktopStore): string {
  store.keptTextSerial += 1;
  return `kept-${store.keptTextSerial}`;
}

/** The session shown, as the kept drafts see it; none without a scope. */
function shownSession(store: DesktopStore): ShownSession | undefined {
  const scope = store.scope;
  if (scope === undefined) return undefined;
  const confirmed = store.confirmedAccount?.revision === scope.revision ? store.confirmedAccount.account : undefined;
  return { revision: scope.revision, confirmed, shown: store.view.account?.id };
}

/** An online account read has named the account of `scope`'s session. */
export function accountConfirmed(store: DesktopStore, scope: SessionScope): boolean {
  return store.confirmedAccount?.revision === scope.revision;
}

/**
 * Called before a session change: every step in flight is about to be
 * voided and the view emptied, so the words it holds join the kept drafts,
 * marked with the session they were typed in. Nothing kept earlier is
 * replaced.
 */
export function keepDrafts(store: DesktopStore): void {
  const session = shownSession(store);
  if (session === undefined) return;
  const kept = keptOfView(store.view, { revision: session.revision, account: session.confirmed }, () => newKey(store));
  if (kept.length > 0) hold(store, [...store.keptDrafts, ...kept]);
}

/**
 * Gives back every kept draft the session shown may show, into its room's
 * place or beside the room's own draft. Called whenever that may have
 * changed: a session change, the first account the page shows, and an
 * online read that named the account.
 */
export function giveBackDrafts(store: DesktopStore): void {
  const session = shownSession(store);
  if (session === undefined) return;
  const back = store.keptDrafts.filter((kept) => mayShow(kept, session));
  if (back.length === 0) return;
  hold(store, store.keptDrafts.filter((kept) => !mayShow(kept, session)));
  store.set(placed(store.view, back));
}

/**
 * Asks the service itself, not the runtime's cache, whose session `scope`
 * is: the drafts typed in it become that account's, and the drafts kept for
 * that account come back once the page shows it. A failed read changes
 * nothing: the next refresh asks again.
 */
export async function confirmAccount(store: DesktopStore, scope: SessionScope): Promise<void> {
  let account: string;
  try {
    account = parseAccount(await store.read(scope, { op: "account" }, false)).id;
  } catch {
    return;
  }
  if (store.scope !== scope) return;
  store.confirmedAccount = { revision: scope.revision, account };
  hold(store, withAccountOf(store.keptDrafts, scope.revision, account));
  giveBackDrafts(store);
}

/** The person confirmed signing out: the unsent words this session shows go with it. */
export function discardSessionDrafts(store: DesktopStore): void {
  if (unsentDrafts(store.view).length > 0) store.set({ drafts: {}, keptTexts: [] });
}

/** The person uses kept text `key` in its room's composer; the draft that stood there is kept beside. */
export function useKeptText(store: DesktopStore, key: string): void {
  const next = usedKeptText(store.view, key, () => newKey(store));
  if (next !== undefined) store.set(next);
}

/** The person discards kept text `key`. */
export function discardKeptText(store: DesktopStore, key: string): void {
  const texts = store.view.keptTexts.filter((text) => text.key !== key);
  if (texts.length !== store.view.keptTexts.length) store.set({ keptTexts: texts });
}
