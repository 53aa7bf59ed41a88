// The topic and direct-conversation lists: lookups, membership, clearing
// and denying a room, and merging a fresh list answer into what is shown.
// A room the user may no longer see, or a membership that ended, vanishes
// with everything cached for it and must not come back from a stale cache.

import { isDeniedError } from "../desktop/errors";
import type { SessionScope } from "../desktop/sessionCalls";
import { parseRoom, readList, sameMembership, type Room, type RoomKind } from "../model";
import { member } from "../model/json";
import type { DesktopStore } from "./desktopStore";
import { keepIdentity } from "./keepIdentity";
import { roomLossPatch, type RoomLoss } from "./keptDrafts";
import { newToken, type MembershipToken } from "./tokens";
import type { ViewPatch, ViewState } from "./viewState";

export function listKey(kind: RoomKind): "topics" | "dms" {
  return kind === "topic" ? "topics" : "dms";
}

/** A patch that replaces the list of one kind. */
export function listPatch(kind: RoomKind, rooms: readonly Room[]): ViewPatch {
  return kind === "topic" ? { topics: rooms } : { dms: rooms };
}

/** A copy of a record without one key. */
export function without<T>(record: Readonly<Record<string, T>>, key: string): Record<string, T> {
  const copy = { ...record };
  delete copy[key];
  return copy;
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

export { sameMembership };

/** The listed record of `room` while the user may act in it; every conversation action tests it. */
export function authorized(store: DesktopStore, room: Room): Room | undefined {
  if (store.view.account === undefined || store.view.denied.has(room.id)) return undefined;
  const listed = getRoom(store, room.kind, room.id);
  return listed !== undefined && sameMembership(listed, room) ? listed : undefined;
}

/** The room is a record of a membership older than the one remembered. */
export function olderMembership(store: DesktopStore, room: Room): boolean {
  const remembered = store.roomEpochs.get(room.id)?.membershipSince;
  if (remembered === undefined) return false;
  return room.membershipSince === undefined || room.membershipSince < remembered;
}

export function rememberMembership(store: DesktopStore, room: Room): void {
  if (room.membershipSince === undefined) return;
  if (room.membershipSince === store.roomEpochs.get(room.id)?.membershipSince) return;
  store.roomEpochs.set(room.id, { membershipSince: room.membershipSince });
}

/**
 * Drops what the page holds for one room. Reads in flight for it are voided
 * at once; the returned patch removes its history, threads and preparations.
 * Its drafts are the person's own text and outlive the room: they stay under
 * the room's id (shown again when the room comes back, and meanwhile on the
 * pane that says the room is gone) as the kept-draft rules say for `loss`.
 * A room that `left` is written out of its list in the same patch as its
 * drafts, so that no view lists it with drafts that name it gone.
 * A room whose history was `revised` is still listed, so an inbox request
 * of it may be opened again.
 */
export function clearRoom(store: DesktopStore, room: Room, loss: RoomLoss): ViewPatch {
  store.requests.delete(room.id);
  store.timeouts.delete(room.id);
  const membershipSince = store.roomEpochs.get(room.id)?.membershipSince ?? room.membershipSince;
  store.roomEpochs.set(room.id, membershipSince === undefined ? {} : { membershipSince });
  const view = store.view;
  const patch: { -readonly [K in keyof ViewPatch]: ViewPatch[K] } = {
    histories: without(view.histories, room.id),
    topicViews: without(view.topicViews, room.id),
    preparations: view.preparations.filter((preparation) => preparation.conversation !== room.conversation),
    ...roomLossPatch(view, room, loss),
  };
  if (loss === "left") {
    Object.assign(patch, listPatch(room.kind, view[listKey(room.kind)].filter((listed) => listed.id !== room.id)));
  }
  const source = view.inboxSource;
  if (room.kind === "topic" && source !== undefined && source.topic === room.id) {
    patch.inboxSource = { topic: source.topic, id: source.id, state: loss === "revised" ? "retry" : "missing" };
  }
  return patch;
}

export function denyRoom(store: DesktopStore, room: Room): void {
  store.catalogs[listKey(room.kind)] = newToken();
  store.addedRooms.delete(room.id);
  const denied = new Set(store.view.denied).add(room.id);
  if (store.scope !== undefined) store.saveDenials(store.scope.revision, denied);
  store.set({ ...store.clearRoom(room, "left"), denied });
  if (room.kind === "topic") store.invalidateInbox(room.id);
}

/** Denies a topic the user may act in when the error says access was refused. */
export function handleTopicDenial(store: DesktopStore, scope: SessionScope, room: Room, error: unknown): boolean {
  if (scope !== store.scope || room.kind !== "topic" || !isDeniedError(error)) return false;
  const listed = store.authorized(room);
  if (listed === undefined) return false;
  store.denyRoom(listed);
  return true;
}

function loadedPatch(view: ViewState, kind: RoomKind): ViewPatch {
  return { loaded: { ...view.loaded, [listKey(kind)]: true } };
}

/** What a posting check knew of its room when its list read began. */
interface CheckStart {
  readonly room: Room;
  readonly listed: Room | undefined;
  readonly epoch: MembershipToken | undefined;
}

export async function loadRooms(
  store: DesktopStore,
  scope: SessionScope,
  kind: RoomKind,
  explicit: boolean,
  checkRoom: Room | undefined,
): Promise<boolean> {
  const key = listKey(kind);
  if (checkRoom !== undefined) store.catalogs[key] = newToken();
  const token = store.catalogs[key];
  const check: CheckStart | undefined = checkRoom && {
    room: checkRoom,
    listed: store.getRoom(kind, checkRoom.id),
    epoch: store.roomEpochs.get(checkRoom.id),
  };
  const counts = (): boolean => store.scope === scope && store.catalogs[key] === token;
  const prefix = kind === "topic" ? "topic_" : "conv_";
  const online =
    checkRoom !== undefined ||
    store.roomsRequireOnline ||
    (explicit && [...store.view.denied].some((id) => id.startsWith(prefix)));

  let rooms: Room[];
  let more: boolean;
  try {
    const answer = await store.read(scope, { op: key }, !online);
    if (store.scope !== scope) return false;
    rooms = readList(answer, (record) => parseRoom(kind, record));
    more = member(answer, "has_more") === true;
  } catch (error) {
    if (counts() && isDeniedError(error)) {
      for (const listed of store.view[key]) store.denyRoom(listed);
      store.set(loadedPatch(store.view, kind));
    }
    return false;
  }
  if (store.catalogs[key] !== token) return check !== undefined && checkAlone(store, check, rooms);

  const denied = new Set(store.view.denied);
  const taken = new Map<string, Room>();
  const older = new Set<string>();
  for (const room of rooms) {
    if (store.olderMembership(room)) {
      older.add(room.id);
      continue;
    }
    // Only an online answer proves access again; a cached one may be stale.
    if (online) denied.delete(room.id);
    if (denied.has(room.id)) continue;
    taken.set(room.id, room);
  }

  const stayed: Room[] = [];
  for (const listed of store.view[key]) {
    const fresh = taken.get(listed.id);
    // A room the page listed itself may be missing from the runtime's cache;
    // only an online read that began after it was listed can remove it.
    const addedByPage = store.addedRooms.has(listed.id);
    if (fresh !== undefined) store.addedRooms.delete(listed.id);
    if (fresh !== undefined && sameMembership(fresh, listed)) {
      taken.set(listed.id, mergedRecord(store, listed, fresh));
    } else if (fresh !== undefined) {
      store.set(store.clearRoom(listed, "rejoined"));
    } else if (more || older.has(listed.id) || (addedByPage && !online)) {
      stayed.push(listed);
    } else {
      store.addedRooms.delete(listed.id);
      store.set(store.clearRoom(listed, "left"));
      if (online && kind === "topic") store.invalidateInbox(listed.id);
    }
  }

  const result = [...taken.values(), ...stayed];
  for (const room of result) store.rememberMembership(room);
  if (online && denied.size !== store.view.denied.size) store.saveDenials(scope.revision, denied);
  // Unchanged rooms, and an unchanged list, keep their objects.
  store.set({
    ...listPatch(kind, keepIdentity(store.view[key], result)),
    denied,
    ...loadedPatch(store.view, kind),
  });
  if (checkRoom === undefined) return false;
  const checked = taken.get(checkRoom.id);
  return checked !== undefined && sameMembership(checked, checkRoom);
}

/**
 * The fresh record of a listed room of the same membership. A higher
 * revision means messages were deleted: the room is cleared (its history
 * must be read again). Otherwise the listed revision stands, and the read
 * mark never goes back.
 */
function mergedRecord(store: DesktopStore, listed: Room, fresh: Room): Room {
  if (fresh.revision > listed.revision) {
    store.set(store.clearRoom(listed, "revised"));
    return fresh;
  }
  return { ...fresh, revision: listed.revision, readThrough: Math.max(fresh.readThrough, listed.readThrough) };
}

/**
 * A posting check whose read another check, a denial or an inserted room
 * voided for the list as a whole. The answer was still read online after
 * the check began, so it still answers for the check's own room unless that
 * room itself was cleared, removed or re-joined meanwhile. Its record is
 * taken only while nothing has written that room's entry since; the newer
 * read merges the rest of the list.
 */
function checkAlone(store: DesktopStore, check: CheckStart, rooms: readonly Room[]): boolean {
  const { room } = check;
  const listed = store.getRoom(room.kind, room.id);
  if (listed === undefined || store.roomEpochs.get(room.id) !== check.epoch || store.view.denied.has(room.id)) return false;
  const fresh = rooms.filter((candidate) => candidate.id === room.id).at(-1);
  if (fresh === undefined || store.olderMembership(fresh) || !sameMembership(fresh, room) || !sameMembership(fresh, listed)) {
    return false;
  }
  if (listed === check.listed) {
    const record = mergedRecord(store, listed, fresh);
    const key = listKey(room.kind);
    store.set(listPatch(room.kind, store.view[key].map((candidate) => (candidate.id === room.id ? record : candidate))));
  }
  return true;
}
