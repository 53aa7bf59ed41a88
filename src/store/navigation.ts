// Page and selection changes. Each one replaces the `selection` token, so
// that reads started for what was shown before no longer write.

import type { RoomKind } from "../model";
import type { DesktopStore } from "./desktopStore";
import { isGoneRoomWithDraft } from "./keptDrafts";
import { listKey } from "./rooms";
import { newToken } from "./tokens";
import type { PageName, Selection } from "./viewState";

/** The selection with one member set, or removed when no id is given. */
function choose(selected: Selection, key: keyof Selection, id: string | undefined): Selection {
  const next = { ...selected };
  if (id === undefined) delete next[key];
  else next[key] = id;
  return next;
}

export function navigate(store: DesktopStore, page: PageName): void {
  if (page !== store.view.page || store.view.inboxSource !== undefined) {
    store.selection = newToken();
    // `selected` stays, so that returning to a list page reopens its room.
    store.set({ page, preparations: [], inboxSource: undefined });
  }
  if (page === "inbox") void store.refreshInbox();
  const room = store.activeRoom();
  if (room !== undefined) void store.loadHistory(room, "open");
}

/**
 * Opens a listed room, or the pane of a gone room whose kept draft the
 * person came back for; without an id, closes the open room of its page.
 */
export function select(store: DesktopStore, kind: RoomKind, id: string | undefined): void {
  const page = listKey(kind);
  const view = store.view;
  if (id === undefined ? view.page !== page : store.getRoom(kind, id) === undefined && !isGoneRoomWithDraft(view, kind, id)) {
    return;
  }
  const key = kind === "topic" ? "topic" : "dm";
  if (view.page !== page || view.selected[key] !== id || view.inboxSource !== undefined) {
    store.selection = newToken();
    store.set({ page, selected: choose(view.selected, key, id), preparations: [], inboxSource: undefined });
  }
  const room = id === undefined ? undefined : store.getRoom(kind, id);
  if (room !== undefined) void store.loadHistory(room, "open");
}

export function selectDevice(store: DesktopStore, id: string | undefined): void {
  if (id !== undefined && !store.view.devices.some((connection) => connection.id === id)) return;
  store.selection = newToken();
  store.set({ page: "devices", selected: choose(store.view.selected, "device", id), preparations: [], inboxSource: undefined });
}
