// How views follow the store. Each view asks for the part of the view state
// it shows and renders again only when that part changes: a draft changes
// with every key, and typing must render the composer alone, never the
// timeline or the lists.

import { useCallback, useRef, useSyncExternalStore } from "react";
import type { Room, RoomKind } from "../model";
import { emptyDraft } from "./conversationDraft";
import type { DesktopStore } from "./desktopStore";
import { canTakeKeptText, goneRooms, unsentDrafts, type UnsentDraft } from "./keptDrafts";
import type { Draft, DraftPhase, ViewState } from "./viewState";

/** What a view follows: the store's state and its change listeners. */
export type ViewSource = Pick<DesktopStore, "get" | "subscribe">;

interface Selected<T> {
  readonly view: ViewState;
  readonly select: (view: ViewState) => T;
  readonly value: T;
}

/**
 * `select` of the store's view state. The component renders again only when
 * the selected value changes, as `isEqual` tells (by identity unless given);
 * an equal value keeps the one returned before.
 */
export function useDesktopSelector<T>(
  store: ViewSource,
  select: (view: ViewState) => T,
  isEqual: (before: T, after: T) => boolean = Object.is,
): T {
  const last = useRef<Selected<T> | undefined>(undefined);
  const snapshot = useCallback(() => {
    const view = store.get();
    const before = last.current;
    if (before !== undefined && before.view === view && before.select === select) return before.value;
    const selected = select(view);
    const value = before !== undefined && isEqual(before.value, selected) ? before.value : selected;
    last.current = { view, select, value };
    return value;
  }, [store, select, isEqual]);
  return useSyncExternalStore(store.subscribe, snapshot);
}

const wholeView = (view: ViewState) => view;

/** The same state but, at most, for the drafts. */
function sameBesideDrafts(before: ViewState, after: ViewState): boolean {
  for (const key of Object.keys(after) as Array<keyof ViewState>) {
    if (key !== "drafts" && before[key] !== after[key]) return false;
  }
  return Object.keys(before).length === Object.keys(after).length;
}

/**
 * The view state the pages render from, renewed on every change but one of
 * the drafts alone. Its `drafts` are those of the last other change: a view
 * that shows a draft reads it with `useDraft` (or its own selector).
 */
export function useDesktopView(store: ViewSource): ViewState {
  return useDesktopSelector(store, wholeView, sameBesideDrafts);
}

/** The draft of the room `roomId` (the empty draft for none); the component renders again only when it changes. */
export function useDraft(store: ViewSource, roomId: string | undefined): Draft {
  const select = useCallback((view: ViewState) => (roomId === undefined ? undefined : view.drafts[roomId]) ?? emptyDraft, [roomId]);
  return useDesktopSelector(store, select);
}

/** The phase of the draft of the room `roomId`: what a room's view needs of it while the person types. */
export function useDraftPhase(store: ViewSource, roomId: string): DraftPhase {
  const select = useCallback((view: ViewState) => (view.drafts[roomId] ?? emptyDraft).phase, [roomId]);
  return useDesktopSelector(store, select);
}

const sameItems = <T>(before: readonly T[], after: readonly T[]) =>
  before.length === after.length && before.every((item, index) => item === after[index]);

/** The rooms of `kind` gone from their read list while the page keeps a draft typed in them (see `goneRooms`). */
export function useGoneRooms(store: ViewSource, kind: RoomKind): readonly Room[] {
  const select = useCallback(
    (view: ViewState) => {
      const [read, listed] = kind === "topic" ? [view.loaded.topics, view.topics] : [view.loaded.dms, view.dms];
      return goneRooms(view, read ? listed : undefined, kind);
    },
    [kind],
  );
  return useDesktopSelector(store, select, sameItems);
}

/** Whether the draft of the room `roomId` may take a text kept beside it (see `canTakeKeptText`). */
export function useCanTakeKeptText(store: ViewSource, roomId: string): boolean {
  const select = useCallback((view: ViewState) => canTakeKeptText(view.drafts[roomId]), [roomId]);
  return useDesktopSelector(store, select);
}

const sameUnsent = (before: readonly UnsentDraft[], after: readonly UnsentDraft[]) =>
  before.length === after.length &&
  before.every((unsent, index) => {
    const other = after[index];
    return other !== undefined && unsent.roomId === other.roomId && unsent.room === other.room && unsent.text === other.text;
  });

/** The unsent words a sign-out would discard (see `unsentDrafts`). */
export function useUnsentDrafts(store: ViewSource): readonly UnsentDraft[] {
  return useDesktopSelector(store, unsentDrafts, sameUnsent);
}
