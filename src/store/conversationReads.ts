// The conversation engine's reads: the room's history, the topic posting
// check, mention look-up, reply preparations and read marks. Every
// continuation after an await first checks that the tokens it started with
// are still current; when one was replaced it stops without writing, since
// whatever replaced it has already brought the view state up to date.

import type { HistoryRequest } from "../desktop/requests";
import { isDeniedError, isGoneError, normalizeError } from "../desktop/errors";
import { parseHistoryPage } from "../model/history";
import { parseMentionCandidate } from "../model/messages";
import { parsePreparations } from "../model/preparations";
import type { MentionCandidate, Room } from "../model/records";
import { readList } from "../model/values";
import { judgeHistoryPage, keepUnchangedPage, storeHistory } from "./conversationHistory";
import type { DesktopStore, HistoryMode } from "./desktopStore";
import { listKey, sameMembership } from "./rooms";
import type { ViewPatch } from "./viewState";

/** A topic's history is read online at most this often on background reads. */
export const TOPIC_ONLINE_INTERVAL_MS = 30_000;
export const MENTION_CANDIDATE_LIMIT = 8;

/**
 * Reads room `room`'s latest history page and stores it when it moves the
 * history forward. Answers true when the page read was accepted.
 */
export async function loadHistory(store: DesktopStore, room: Room, mode: HistoryMode = "check"): Promise<boolean> {
  const scope = store.scope;
  const authorized = store.authorized(room);
  if (scope === undefined || authorized === undefined) return false;
  const request: HistoryRequest = { op: "history", kind: room.kind, id: room.id };

  // One open or background read per room; a check overrides the read in flight.
  if (mode !== "check" && store.requests.has(room.id)) return false;
  const token = {};
  store.requests.set(room.id, token);

  const counts = (): boolean => {
    if (store.scope !== scope || store.requests.get(room.id) !== token) return false;
    const listed = store.getRoom(authorized.kind, authorized.id);
    return listed !== undefined && listed.revision === authorized.revision && sameMembership(listed, authorized);
  };

  const accept = (answer: unknown, online: boolean): boolean => {
    if (!counts()) return false;
    const page = parseHistoryPage(answer, authorized);
    const view = store.get();
    const verdict = judgeHistoryPage(page, view.histories[room.id], authorized.revision, online);
    const patch: { -readonly [K in keyof ViewPatch]: ViewPatch[K] } = {};
    if (verdict.dropPreparations) {
      patch.preparations = view.preparations.filter((item) => item.conversation !== authorized.conversation);
    }
    const stored = view.histories[room.id];
    if (verdict.store !== undefined) {
      const kept = keepUnchangedPage(stored, verdict.store);
      if (kept !== stored) patch.histories = storeHistory(view.histories, room.id, kept, view.selected);
    }
    if (Object.keys(patch).length > 0) store.set(patch);
    return verdict.accepted;
  };

  const fail = (error: unknown): false => {
    if (counts() && isDeniedError(normalizeError(error))) store.denyRoom(authorized);
    return false;
  };

  // A snapshot read falls back to an online one on a cache miss.
  const readPage = async (snapshot: boolean): Promise<boolean> => {
    try {
      return accept(await store.read(scope, request, snapshot), !snapshot);
    } catch (error) {
      return fail(error);
    }
  };

  try {
    if (mode === "check") return await readPage(false);
    const result = await readPage(true);
    // A direct conversation is never read online outside a check; a topic is
    // when it is opened and otherwise at most every 30 seconds. The online
    // read's outcome lands in the stored history; the answer stays the
    // snapshot's.
    if (counts() && room.kind === "topic") {
      const now = Date.now();
      if (mode === "open" || now >= (store.timeouts.get(room.id) ?? 0)) {
        store.timeouts.set(room.id, now + TOPIC_ONLINE_INTERVAL_MS);
        await readPage(false);
      }
    }
    return result;
  } finally {
    if (store.requests.get(room.id) === token) store.requests.delete(room.id);
  }
}

/**
 * Re-reads the topic list online and tells whether it still holds this
 * topic with the same membership; the listed record then carries the
 * current `canSend` and `visibility`.
 */
export async function checkTopicPosting(store: DesktopStore, room: Room): Promise<boolean> {
  const scope = store.scope;
  if (scope === undefined || room.kind !== "topic" || store.authorized(room) === undefined) return false;
  let held: unknown;
  try {
    held = await store.loadRooms(scope, "topic", false, room);
  } catch {
    return false;
  }
  return held === true && store.scope === scope && store.authorized(room) !== undefined;
}

/** Up to 8 people and agents that may be asked to reply in a topic; never fails. */
export async function findMentions(store: DesktopStore, room: Room, query: string): Promise<MentionCandidate[]> {
  const scope = store.scope;
  if (scope === undefined || room.kind !== "topic" || store.authorized(room)?.canSend !== true) return [];
  const epoch = store.roomEpochs.get(room.id);
  try {
    const answer = await store.call(scope, { op: "mentions", id: room.id, query });
    if (store.scope !== scope || store.roomEpochs.get(room.id) !== epoch || store.authorized(room)?.canSend !== true) return [];
    return readList(answer, parseMentionCandidate).slice(0, MENTION_CANDIDATE_LIMIT);
  } catch (error) {
    store.handleTopicDenial(scope, room, normalizeError(error));
    return [];
  }
}

/** Reads which agents are preparing a reply in the open room; never fails. */
export async function refreshPreparations(store: DesktopStore, room: Room): Promise<void> {
  const scope = store.scope;
  if (scope === undefined) return;
  const active = store.activeRoom();
  if (active === undefined || active.kind !== room.kind || active.id !== room.id) return;
  const authorized = store.authorized(room);
  if (authorized === undefined || authorized.system) return;
  if (authorized.kind === "topic" && authorized.topicState !== "open") return;
  const epoch = store.roomEpochs.get(room.id);
  const selection = store.selection;
  const roomStands = (): boolean =>
    store.scope === scope && store.roomEpochs.get(room.id) === epoch && store.authorized(room)?.revision === authorized.revision;

  try {
    const answer = await store.read(scope, { op: "preparations", id: authorized.conversation }, false);
    if (!roomStands() || store.selection !== selection) return;
    store.set({ preparations: parsePreparations(answer, authorized) });
  } catch (rejection) {
    const error = normalizeError(rejection);
    if (store.handleTopicDenial(scope, authorized, error)) return;
    if (!roomStands()) return;
    if (isDeniedError(error)) store.denyRoom(authorized);
    else if (store.selection === selection && isGoneError(error)) store.set({ preparations: [] });
  }
}

/**
 * Marks the room read through sequence `sequence`, a row of its stored
 * history above the listed read mark. Answers true when the mark was stored.
 */
export async function markRead(store: DesktopStore, room: Room, sequence: number): Promise<boolean> {
  const authorized = store.authorized(room);
  const scope = store.scope;
  if (scope === undefined || authorized === undefined || !(sequence > authorized.readThrough)) return false;
  if (store.get().histories[room.id]?.rows.some((row) => row.sequence === sequence) !== true) return false;
  const epoch = store.roomEpochs.get(room.id);
  try {
    await store.call(scope, { op: "read", id: authorized.conversation, sequence });
  } catch {
    return false;
  }
  if (store.scope !== scope || store.roomEpochs.get(room.id) !== epoch || store.authorized(room) === undefined) return false;

  const view = store.get();
  const last = view.histories[room.id]?.rows.at(-1)?.sequence ?? Number.POSITIVE_INFINITY;
  const key = listKey(room.kind);
  const list = view[key].map((listed) => {
    if (listed.id !== room.id) return listed;
    // Unread falls to 0 only when the mark reaches the last loaded row and
    // nothing new arrived while the mark was in flight.
    const cleared = sequence >= last && listed.unread <= authorized.unread;
    return { ...listed, readThrough: Math.max(listed.readThrough, sequence), unread: cleared ? 0 : listed.unread };
  });
  store.set({ [key]: list });
  startRefresh(store);
  return true;
}

/** A background refresh whose outcome nobody waits for. */
export function startRefresh(store: DesktopStore): void {
  store.refresh().catch(() => undefined);
}
