// Which drafts are kept, given back and forgotten. What a person typed is
// theirs: it outlives its room, a reset of the view and the session it was
// typed in, and it goes only when the person discards it, sends it, or
// signs out. The room lists, the session change and the sign-out all follow
// the rules written here:
//
// - A room that leaves the list keeps its draft, settled (a step in flight
//   can no longer be judged there) and naming the room as last listed, so
//   that the person can find it and open it again while the room is gone.
// - A room joined again with another membership keeps the words of its
//   draft but nothing of the old membership's send: the draft is editable
//   again and says that it was not sent there.
// - A session change keeps the drafts of the account shown, in the page's
//   memory only (never in any storage), with the session revision they
//   were typed under. A view reset under that same revision gets them back
//   at its first account read. Another revision gets them back only once an
//   account read from the service itself names the same account: the
//   runtime's cache may still show the account of the session before.
// - A sign-out the person asked for forgets them as soon as anything
//   confirms that nobody is signed in, whatever else changed meanwhile. A
//   session that ends without being asked to (it expired, another program
//   ended it) keeps them.

import type { SessionScope } from "../desktop/sessionCalls";
import { parseAccount, sameMembership, type Account, type Room, type RoomKind } from "../model";
import { withDraftFields } from "./conversationDraft";
import type { DesktopStore } from "./desktopStore";
import type { Draft, ViewPatch, ViewState } from "./viewState";

/** The drafts of one account, kept across a session change. */
export interface KeptDrafts {
  readonly account: string;
  /** The session revision they were typed under. */
  readonly revision: string;
  readonly drafts: Readonly<Record<string, Draft>>;
}

/**
 * How a room stopped being what the page showed: it `left` the list (or
 * was denied), its history was `revised` (it stays listed, its history must
 * be read again), or it was `rejoined` with another membership.
 */
export type RoomLoss = "left" | "revised" | "rejoined";

// --- one draft ---

/**
 * The draft once what the page knew of its room is gone. A step in flight
 * can no longer be judged from what is shown, so a draft whose request may
 * have left becomes `uncertain` (with that request, to check and resend
 * it), and one whose request never left is editable again; a pressed Send
 * that ends this way says that it was not sent. `ready` and `blocked`
 * drafts stay as they are.
 */
export function settledDraft(draft: Draft): Draft {
  if (draft.phase === "ready" || draft.phase === "blocked") return draft;
  if (draft.attempt !== undefined) return draft.phase === "uncertain" ? draft : { ...draft, phase: "uncertain" };
  if (draft.phase === "sending") return { ...draft, phase: "ready", error: "sendInterrupted" };
  return { ...draft, phase: "ready" };
}

/**
 * The draft of a room joined again with another membership. Its words are
 * the person's and stay; its send belonged to the membership that ended
 * (sending that request again could post into the new one a message whose
 * fate in the old one is unknown), so the attempt goes and the draft is
 * editable, saying that it was not sent here. A draft that was only typed
 * stays as it is.
 */
export function rejoinedDraft(draft: Draft): Draft {
  if (draft.phase === "ready" && draft.error === undefined && draft.attempt === undefined && draft.room === undefined) {
    return draft;
  }
  const untouched = draft.phase === "ready" && draft.error === undefined;
  return withDraftFields(draft, {
    phase: "ready",
    error: untouched ? undefined : "rejoinedNotSent",
    attempt: undefined,
    room: undefined,
  });
}

/** The draft of `room` once the room is lost in the way `loss` says. */
export function draftAfterRoomLoss(draft: Draft, room: Room, loss: RoomLoss): Draft {
  if (loss === "rejoined") return rejoinedDraft(draft);
  const settled = settledDraft(draft);
  if (loss === "revised" || settled.room === room) return settled;
  return { ...settled, room };
}

/**
 * The drafts once `rooms` are listed: a draft that outlived its room's
 * listing belongs to the room again, or, when the room came back with
 * another membership, is a re-joined room's draft. The same record when
 * nothing changed.
 */
export function draftsOfListedRooms(
  drafts: Readonly<Record<string, Draft>>,
  rooms: readonly Room[],
): Readonly<Record<string, Draft>> {
  let changed: Record<string, Draft> | undefined;
  for (const room of rooms) {
    const draft = drafts[room.id];
    const last = draft?.room;
    if (draft === undefined || last === undefined || last.kind !== room.kind) continue;
    changed ??= { ...drafts };
    changed[room.id] = sameMembership(last, room) ? withDraftFields(draft, { room: undefined }) : rejoinedDraft(draft);
  }
  return changed ?? drafts;
}

// --- drafts of rooms that are gone ---

/** A kept draft whose room is not listed, with the room as last listed. */
export interface GoneRoomDraft {
  readonly room: Room;
  readonly draft: Draft;
}

function listOf(view: Pick<ViewState, "topics" | "dms">, kind: RoomKind): readonly Room[] {
  return kind === "topic" ? view.topics : view.dms;
}

/**
 * The kept drafts of rooms of `kind` that are not among `listed`, in the
 * order they were first typed. `listed` is the list of that kind, or none
 * while it was not read (before that no room is listed, and none is gone).
 */
export function goneRoomDrafts(
  drafts: Readonly<Record<string, Draft>>,
  listed: readonly Room[] | undefined,
  kind: RoomKind,
): GoneRoomDraft[] {
  if (listed === undefined) return [];
  const candidates: GoneRoomDraft[] = [];
  for (const [id, draft] of Object.entries(drafts)) {
    const room = draft.room;
    if (room !== undefined && room.kind === kind && room.id === id) candidates.push({ room, draft });
  }
  if (candidates.length === 0) return candidates;
  const ids = new Set(listed.map((room) => room.id));
  return candidates.filter(({ room }) => !ids.has(room.id));
}

/** The room of `kind` and `id` is not listed and holds a kept draft that can be opened. */
export function isGoneRoomWithDraft(view: Pick<ViewState, "drafts" | "topics" | "dms">, kind: RoomKind, id: string): boolean {
  const room = view.drafts[id]?.room;
  return room !== undefined && room.kind === kind && room.id === id && !listOf(view, kind).some((listed) => listed.id === id);
}

// --- the session ---

/**
 * Called before a session change. Every step in flight is about to be
 * voided, so the drafts are kept settled, each naming its room as last
 * listed. Without an account shown, or with no draft typed, nothing is
 * replaced: drafts kept earlier, still waiting for their account to be
 * confirmed, stand.
 */
export function keepDrafts(store: DesktopStore): void {
  const { account, drafts, topics, dms } = store.view;
  const scope = store.scope;
  const typed = Object.entries(drafts);
  if (account === undefined || scope === undefined || typed.length === 0) return;
  const listed = new Map<string, Room>();
  for (const room of [...topics, ...dms]) if (drafts[room.id] !== undefined) listed.set(room.id, room);
  const kept: Record<string, Draft> = {};
  for (const [id, draft] of typed) {
    const settled = settledDraft(draft);
    const room = listed.get(id) ?? settled.room;
    kept[id] = room === undefined || room === settled.room ? settled : { ...settled, room };
  }
  store.keptDrafts = { account: account.id, revision: scope.revision, drafts: kept };
}

/** The view's drafts with the kept ones under them: what is on screen now wins. */
function givenBack(view: ViewState, kept: KeptDrafts): ViewPatch {
  return { drafts: draftsOfListedRooms({ ...kept.drafts, ...view.drafts }, [...view.topics, ...view.dms]) };
}

/**
 * At the first account read of `scope` (a picture from the runtime's
 * cache): the drafts kept under this same revision when they are this
 * account's. Drafts kept under another revision wait for
 * `confirmKeptDrafts`.
 */
export function restoredDrafts(store: DesktopStore, scope: SessionScope, account: Account): ViewPatch {
  const kept = store.keptDrafts;
  if (kept === undefined || kept.revision !== scope.revision) return {};
  store.keptDrafts = undefined;
  return kept.account === account.id ? givenBack(store.view, kept) : {};
}

/** Kept drafts wait for an account read from the service to tell whose session `scope` is. */
export function awaitsConfirmation(store: DesktopStore, scope: SessionScope): boolean {
  const kept = store.keptDrafts;
  return kept !== undefined && kept.revision !== scope.revision;
}

/**
 * Asks the service itself, not the runtime's cache, whose session `scope`
 * is. The same account as the kept drafts' gets them back (once the page
 * shows that account too); another account means they are never shown. A
 * failed read changes nothing: the next refresh asks again.
 */
export async function confirmKeptDrafts(store: DesktopStore, scope: SessionScope): Promise<void> {
  const kept = store.keptDrafts;
  if (kept === undefined || kept.revision === scope.revision) return;
  let account: Account;
  try {
    account = parseAccount(await store.read(scope, { op: "account" }, false));
  } catch {
    return;
  }
  if (store.scope !== scope || store.keptDrafts !== kept) return;
  if (account.id !== kept.account) {
    store.keptDrafts = undefined;
    return;
  }
  if (store.view.account?.id !== account.id) return;
  store.keptDrafts = undefined;
  store.set(givenBack(store.view, kept));
}

/** A sign-out the person asked for, with the drafts kept when they asked. */
export interface SignOutRequest {
  readonly revision: string;
  readonly kept: KeptDrafts | undefined;
}

/**
 * The person asked to sign out of `revision` (here, or before the page was
 * loaded again), and the page has just kept what the session showed.
 */
export function signOutAsked(store: DesktopStore, revision: string): void {
  store.signOutAsked = { revision, kept: store.keptDrafts };
}

/**
 * Nobody is signed in after the person asked to sign out of `revision`:
 * the drafts kept under it go with it, and so do drafts of an earlier
 * session that were still waiting for their account when they asked.
 * Drafts kept by a session shown later are not theirs to forget.
 */
export function signedOut(store: DesktopStore, revision: string): void {
  const asked = store.signOutAsked?.revision === revision ? store.signOutAsked : undefined;
  const kept = store.keptDrafts;
  if (kept !== undefined && (kept.revision === revision || asked?.kept === kept)) store.keptDrafts = undefined;
  if (asked !== undefined) store.signOutAsked = undefined;
}
