// The rules for drafts that outlive what the page shows. What a person typed
// is theirs: it outlives its room, a reset of the view and the session it was
// typed in, and only the person's own acts remove it: a send the service
// confirmed, Discard, or a sign-out they confirmed. These are pure functions
// of what the page holds; the session steps beside them (keptDraftSteps.ts)
// apply them to the store.
//
// - A room that leaves the list keeps its draft, settled (a step in flight
//   can no longer be judged there) and naming the room as last listed, so
//   that the person can find it and open it again while the room is gone.
// - A room joined again with another membership keeps the words of its
//   draft but nothing of the old membership's send. A draft that was never
//   sent is editable again and says so; one whose message may have been
//   posted says that, and stays read-only until the person has read the
//   conversation again.
// - A session change keeps every draft that holds words, in the page's
//   memory only (never in any storage), with the session revision it was
//   typed under and, once an online account read of that session named it,
//   its account. A kept draft shows again in the same session (a reset of
//   the view), or in another session that an online account read confirmed
//   to be the same account, once the page shows that account. The runtime's
//   cached picture never decides whose words they are: a draft of a session
//   no online read named is held until that session is shown again.
// - Nothing kept is replaced or merged away. A room that already holds words
//   when a kept draft comes back keeps both: the kept one stands beside its
//   own draft until the person uses, sends or discards one of them.

import { sameMembership, type Room, type RoomKind } from "../model";
import { withDraftFields } from "./conversationDraft";
import type { Draft, KeptText, ViewState } from "./viewState";

/** A draft kept across a session change, in the page's memory only. */
export interface KeptDraft {
  /** Names it once it stands beside a room's draft; never reused. */
  readonly key: string;
  readonly roomId: string;
  /** Settled, naming its room as last listed. */
  readonly draft: Draft;
  /** The session revision it was typed under. */
  readonly revision: string;
  /** Its account, once an online account read of that session named it. */
  readonly account?: string;
}

/**
 * How a room stopped being what the page showed: it `left` the list (or
 * was denied), its history was `revised` (it stays listed, its history must
 * be read again), or it was `rejoined` with another membership.
 */
export type RoomLoss = "left" | "revised" | "rejoined";

/** The drafts the view holds: each room's own, and those kept beside them. */
export type RoomDrafts = Pick<ViewState, "drafts" | "keptTexts">;
type Lists = Pick<ViewState, "topics" | "dms">;

// --- one draft ---

/**
 * The message of the draft may have reached the service: a request of it
 * may have left (its attempt), or it was sent in a membership that ended.
 */
function mayHaveBeenSent(draft: Draft): boolean {
  return draft.attempt !== undefined || draft.error === "rejoinedMaybeSent";
}

/** Blanks are not words: a draft of them is neither kept nor asked about. */
function holdsWords(draft: Draft): boolean {
  return draft.text.trim() !== "";
}

/** The draft holds no words and no step: a kept draft may take its place. */
function holdsNoWords(draft: Draft): boolean {
  return !holdsWords(draft) && draft.phase === "ready" && draft.attempt === undefined;
}

/**
 * The draft once what the page knew of its room is gone. A step in flight
 * can no longer be judged from what is shown, so a draft whose message may
 * have left becomes `uncertain` (with its request, to check and resend it),
 * and one whose request never left is editable again; a pressed Send that
 * ends this way says that it was not sent. `ready` and `blocked` drafts
 * stay as they are.
 */
export function settledDraft(draft: Draft): Draft {
  if (draft.phase === "ready" || draft.phase === "blocked") return draft;
  if (mayHaveBeenSent(draft)) return draft.phase === "uncertain" ? draft : { ...draft, phase: "uncertain" };
  if (draft.phase === "sending") return { ...draft, phase: "ready", error: "sendInterrupted" };
  return { ...draft, phase: "ready" };
}

/**
 * The draft of a room joined again with another membership. Its words are
 * the person's and stay; its send belonged to the membership that ended
 * (sending that request again could post into the new one a message whose
 * fate in the old one is unknown), so the attempt goes. A draft never sent
 * is editable and says that it was not sent here. One whose message may
 * have been posted says so, and stays `uncertain`: the conversation is read
 * again, and a second message needs the duplicate warning. A draft that was
 * only typed stays as it is.
 */
export function rejoinedDraft(draft: Draft): Draft {
  if (draft.phase === "ready" && draft.error === undefined && draft.attempt === undefined && draft.room === undefined) {
    return draft;
  }
  if (mayHaveBeenSent(draft)) {
    return withDraftFields(draft, { phase: "uncertain", error: "rejoinedMaybeSent", attempt: undefined, room: undefined });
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

/** What changes of the view's drafts when `room` is lost in the way `loss` says: its own and those beside it. */
export function roomLossPatch(view: RoomDrafts, room: Room, loss: RoomLoss): Partial<RoomDrafts> {
  const patch: { -readonly [K in keyof RoomDrafts]?: RoomDrafts[K] } = {};
  const draft = view.drafts[room.id];
  const after = draft && draftAfterRoomLoss(draft, room, loss);
  if (after !== undefined && after !== draft) patch.drafts = { ...view.drafts, [room.id]: after };
  let texts: KeptText[] | undefined;
  view.keptTexts.forEach((text, index) => {
    if (text.roomId !== room.id) return;
    const kept = draftAfterRoomLoss(text.draft, room, loss);
    if (kept === text.draft) return;
    texts ??= [...view.keptTexts];
    texts[index] = { ...text, draft: kept };
  });
  if (texts !== undefined) patch.keptTexts = texts;
  return patch;
}

// --- rooms listed again ---

function listOf(view: Lists, kind: RoomKind): readonly Room[] {
  return kind === "topic" ? view.topics : view.dms;
}

/** The listed room a draft outlived, when its room is listed again. */
function listedAgain(view: Lists, id: string, draft: Draft): Room | undefined {
  const last = draft.room;
  if (last === undefined || last.id !== id) return undefined;
  return listOf(view, last.kind).find((room) => room.id === id);
}

function belongingTo(draft: Draft, listed: Room): Draft {
  return sameMembership(draft.room!, listed) ? withDraftFields(draft, { room: undefined }) : rejoinedDraft(draft);
}

/**
 * The view's drafts once the rooms are listed as `view` lists them: a draft
 * that outlived its room's listing belongs to the room again or, when the
 * room came back with another membership, is a re-joined room's draft.
 * Whichever step lists a room or brings a draft back, this holds, so the
 * store applies it whenever it writes a list or a draft. The same objects
 * when nothing changed.
 */
export function draftsOfListedRooms(view: RoomDrafts & Lists): RoomDrafts {
  let drafts: Record<string, Draft> | undefined;
  for (const [id, draft] of Object.entries(view.drafts)) {
    const listed = listedAgain(view, id, draft);
    if (listed === undefined) continue;
    drafts ??= { ...view.drafts };
    drafts[id] = belongingTo(draft, listed);
  }
  let texts: KeptText[] | undefined;
  view.keptTexts.forEach((text, index) => {
    const listed = listedAgain(view, text.roomId, text.draft);
    if (listed === undefined) return;
    texts ??= [...view.keptTexts];
    texts[index] = { ...text, draft: belongingTo(text.draft, listed) };
  });
  return { drafts: drafts ?? view.drafts, keptTexts: texts ?? view.keptTexts };
}

// --- rooms that are gone ---

/** The room as last listed of a draft the page holds for room `id`, while it outlives its listing. */
function lastListed(view: RoomDrafts, id: string): Room | undefined {
  const own = view.drafts[id]?.room;
  if (own !== undefined && own.id === id) return own;
  return view.keptTexts.find((text) => text.roomId === id && text.draft.room?.id === id)?.draft.room;
}

/**
 * The rooms of `kind` that are not among `listed` while the page holds a
 * draft typed in them, each once, in the order the page holds their drafts.
 * `listed` is the list of that kind, or none while it was not read (before
 * that no room is listed, and none is gone).
 */
export function goneRooms(view: RoomDrafts, listed: readonly Room[] | undefined, kind: RoomKind): Room[] {
  if (listed === undefined) return [];
  const rooms = new Map<string, Room>();
  const note = (id: string, room: Room | undefined): void => {
    if (room !== undefined && room.kind === kind && room.id === id && !rooms.has(id)) rooms.set(id, room);
  };
  for (const [id, draft] of Object.entries(view.drafts)) note(id, draft.room);
  for (const text of view.keptTexts) note(text.roomId, text.draft.room);
  if (rooms.size === 0) return [];
  const ids = new Set(listed.map((room) => room.id));
  return [...rooms.values()].filter((room) => !ids.has(room.id));
}

/** The room of `kind` and `id` is not listed and holds a kept draft that can be opened. */
export function isGoneRoomWithDraft(view: RoomDrafts & Lists, kind: RoomKind, id: string): boolean {
  const room = lastListed(view, id);
  return room !== undefined && room.kind === kind && !listOf(view, kind).some((listed) => listed.id === id);
}

const NONE_BESIDE: readonly KeptText[] = Object.freeze([]);

/** The drafts kept beside the draft of room `id`; the same empty list while there are none. */
export function keptTextsOf(keptTexts: readonly KeptText[], id: string): readonly KeptText[] {
  return keptTexts.some((text) => text.roomId === id) ? keptTexts.filter((text) => text.roomId === id) : NONE_BESIDE;
}

// --- the session ---

/** Whose session the page shows, as far as it knows. */
export interface ShownSession {
  readonly revision: string;
  /** The account an online account read of this session named. */
  readonly confirmed?: string;
  /** The account the page shows, perhaps from the runtime's cached picture. */
  readonly shown?: string;
}

/**
 * A kept draft may show in `session`: it was typed in this same session, or
 * it is of the account an online read confirmed this session to be, and the
 * page shows that account.
 */
export function mayShow(kept: KeptDraft, session: ShownSession): boolean {
  if (kept.revision === session.revision) return true;
  return kept.account !== undefined && kept.account === session.confirmed && kept.account === session.shown;
}

/**
 * What a session change keeps of the view: each draft that holds words and
 * each draft kept beside one, settled and naming its room as last listed,
 * marked with the session they were typed under. `newKey` names a draft
 * that had no key yet.
 */
export function keptOfView(
  view: RoomDrafts & Lists,
  session: Pick<KeptDraft, "revision" | "account">,
  newKey: () => string,
): KeptDraft[] {
  const typed = Object.entries(view.drafts).filter(([, draft]) => holdsWords(draft));
  if (typed.length === 0 && view.keptTexts.length === 0) return [];
  const listed = new Map<string, Room>();
  for (const room of [...view.topics, ...view.dms]) listed.set(room.id, room);
  const named = (id: string, draft: Draft): Draft => {
    const settled = settledDraft(draft);
    const room = listed.get(id) ?? settled.room;
    return room === undefined || room === settled.room ? settled : { ...settled, room };
  };
  const owner = session.account === undefined ? { revision: session.revision } : session;
  return [
    ...typed.map(([id, draft]) => ({ key: newKey(), roomId: id, draft: named(id, draft), ...owner })),
    ...view.keptTexts.map((text) => ({ key: text.key, roomId: text.roomId, draft: named(text.roomId, text.draft), ...owner })),
  ];
}

/** The kept drafts once an online read named `account` as the account of session `revision`. */
export function withAccountOf(kept: readonly KeptDraft[], revision: string, account: string): readonly KeptDraft[] {
  if (!kept.some((entry) => entry.revision === revision && entry.account === undefined)) return kept;
  return kept.map((entry) => (entry.revision === revision && entry.account === undefined ? { ...entry, account } : entry));
}

/**
 * The view's drafts with `back` given back: a kept draft takes its room's
 * place when that holds no words, and otherwise stands beside the room's
 * own draft. Nothing is replaced.
 */
export function placed(view: RoomDrafts, back: readonly KeptDraft[]): RoomDrafts {
  const drafts: Record<string, Draft> = { ...view.drafts };
  const texts: KeptText[] = [...view.keptTexts];
  for (const { key, roomId, draft } of back) {
    const own = drafts[roomId];
    if (own === undefined || holdsNoWords(own)) drafts[roomId] = draft;
    else texts.push({ key, roomId, draft });
  }
  return { drafts, keptTexts: texts };
}

/**
 * The person chose to use kept text `key` in its room: it takes the room's
 * place, and a draft with words that stood there takes its place beside
 * (named by `newKey`), so that neither is lost. None while the room's draft
 * is in the middle of a send or its outcome is open.
 */
export function usedKeptText(view: RoomDrafts, key: string, newKey: () => string): RoomDrafts | undefined {
  const index = view.keptTexts.findIndex((text) => text.key === key);
  const text = view.keptTexts[index];
  if (text === undefined) return undefined;
  const own = view.drafts[text.roomId];
  const texts = view.keptTexts.filter((_, at) => at !== index);
  if (own !== undefined && !holdsNoWords(own)) {
    if (own.phase !== "ready") return undefined;
    texts.splice(index, 0, { key: newKey(), roomId: text.roomId, draft: own });
  }
  return { drafts: { ...view.drafts, [text.roomId]: text.draft }, keptTexts: texts };
}

/** The room's draft can take a kept text: it holds no words, or words the person may still edit. */
export function canTakeKeptText(draft: Draft | undefined): boolean {
  return draft === undefined || draft.phase === "ready";
}

// --- signing out ---

/** Words a sign-out would discard: the text of a room's draft, or of one kept beside it. */
export interface UnsentDraft {
  readonly roomId: string;
  /** The room as listed, or as last listed while its draft outlives it; none before the lists are read. */
  readonly room: Room | undefined;
  readonly text: string;
}

/**
 * The unsent words the view holds for this session: a sign-out discards
 * them, so the person is asked first. A draft of blanks holds no words.
 */
export function unsentDrafts(view: RoomDrafts & Lists): UnsentDraft[] {
  const unsent: UnsentDraft[] = [];
  const note = (id: string, draft: Draft): void => {
    if (!holdsWords(draft)) return;
    const room = view.topics.find((listed) => listed.id === id) ?? view.dms.find((listed) => listed.id === id) ?? draft.room;
    unsent.push({ roomId: id, room, text: draft.text });
  };
  for (const [id, draft] of Object.entries(view.drafts)) note(id, draft);
  for (const text of view.keptTexts) note(text.roomId, text.draft);
  return unsent;
}
