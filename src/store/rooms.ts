// The topic and direct-conversation lists: lookups, membership, clearing
// and denying a room, and merging a fresh list answer into what is shown.

import type { SessionScope } from "../desktop/sessionCalls";
import type { Room, RoomKind } from "../model";
import type { DesktopStore } from "./desktopStore";
import type { ViewPatch } from "./viewState";

export function listKey(kind: RoomKind): "topics" | "dms" {
  return kind === "topic" ? "topics" : "dms";
}

export function getRoom(store: DesktopStore, kind: RoomKind, id: string): Room | undefined {
  return store.view[listKey(kind)].find((room) => room.id === id);
}

/** The open room: the selected topic on page `topics`, the selected DM on page `dms`. */
export function activeRoom(store: DesktopStore): Room | undefined {
  const { page, selected } = store.view;
  if (page === "topics" && selected.topic !== undefined) return getRoom(store, "topic", selected.topic);
  if (page === "dms" && selected.dm !== undefined) return getRoom(store, "dm", selected.dm);
  return undefined;
}

/** Equal conversations and equal membership starts (both absent counts as equal). */
export function sameMembership(a: Room, b: Room): boolean {
  return a.conversation === b.conversation && a.membershipSince === b.membershipSince;
}

export function authorized(store: DesktopStore, room: Room): Room | undefined {
  if (store.view.account === undefined || store.view.denied.has(room.id)) return undefined;
  const listed = getRoom(store, room.kind, room.id);
  return listed !== undefined && sameMembership(listed, room) ? listed : undefined;
}

export function olderMembership(store: DesktopStore, room: Room): boolean {
  void store, room;
  return false;
}

export function rememberMembership(store: DesktopStore, room: Room): void {
  void store, room;
}

export function clearRoom(store: DesktopStore, room: Room, draftsStay: boolean): ViewPatch {
  void store, room, draftsStay;
  return {};
}

export function denyRoom(store: DesktopStore, room: Room): void {
  void store, room;
}

export function handleTopicDenial(store: DesktopStore, scope: SessionScope, room: Room, error: unknown): boolean {
  void store, scope, room, error;
  return false;
}

export async function loadRooms(
  store: DesktopStore,
  scope: SessionScope,
  kind: RoomKind,
  explicit: boolean,
  checkRoom: Room | undefined,
): Promise<boolean> {
  void store, scope, kind, explicit, checkRoom;
  return false;
}
