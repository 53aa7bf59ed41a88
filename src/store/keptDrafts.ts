// What the person typed outlives the session it was typed in. When the
// session changes, the drafts of the account shown are kept in the page's
// memory (never in any storage), and they come back, with their attempts,
// when a later session shows the same account. Another account never sees
// them; a confirmed sign-out forgets them.

import type { Account } from "../model";
import { settledDrafts } from "./conversationDraft";
import type { DesktopStore } from "./desktopStore";
import type { Draft, ViewPatch } from "./viewState";

/** The drafts of one account, kept across a session change. */
export interface KeptDrafts {
  readonly account: string;
  readonly drafts: Readonly<Record<string, Draft>>;
}

/**
 * Called before a session change. Every step in flight is about to be
 * voided, so the drafts are kept settled: one whose request may have left is
 * `uncertain` with that request. Without an account shown nothing is
 * replaced: the drafts kept by an earlier change stand.
 */
export function keepDrafts(store: DesktopStore): void {
  const { account, drafts } = store.view;
  if (account === undefined) return;
  store.keptDrafts = Object.keys(drafts).length === 0 ? undefined : { account: account.id, drafts: settledDrafts(drafts) };
}

/** The drafts to show with the first account of a session: the kept ones, when they are this account's. */
export function restoredDrafts(store: DesktopStore, account: Account): ViewPatch {
  const kept = store.keptDrafts;
  store.keptDrafts = undefined;
  if (kept === undefined || kept.account !== account.id) return {};
  return { drafts: { ...kept.drafts, ...store.view.drafts } };
}
