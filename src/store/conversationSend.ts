// The composer draft of a room through editing, sending, doubt, checking and
// resending. A send never fails to its caller: every outcome is written into
// the draft, and only a failure that proves the message was refused leaves
// the text editable. A resend sends the recorded request, key included, so
// the service can tell it from a new message.

import { errorReply, invalidResponse, isDeniedError, normalizeError } from "../desktop/errors";
import { parseDiscussionPage } from "../model/history";
import { parseMessage } from "../model/messages";
import type { TopicDiscussionRequest } from "../desktop/requests";
import type { SessionScope } from "../desktop/sessionCalls";
import type { Room } from "../model/records";
import { confirmsAttempt, directAttempt, topicAttempt } from "./conversationAttempt";
import {
  type Draft,
  type DraftAttempt,
  type DraftPatch,
  canStartCheck,
  canStartSend,
  checkedDraft,
  editedDraft,
  emptyDraft,
  failedSendDraft,
  isDiscardable,
  resendConfirmation,
  sendError,
  withDraftFields,
} from "./conversationDraft";
import { storeHistory, withPostedMessage } from "./conversationHistory";
import type { DesktopStore } from "./desktopStore";
import { sameMembership } from "./rooms";
import { checkTopicPosting, loadHistory, startRefresh } from "./conversationReads";

/** Stores `draft` as the draft of room `roomId`. */
export function setDraft(store: DesktopStore, roomId: string, draft: Draft): void {
  store.set({ drafts: { ...store.get().drafts, [roomId]: draft } });
}

function removeDraft(store: DesktopStore, roomId: string): void {
  const drafts = { ...store.get().drafts };
  delete drafts[roomId];
  store.set({ drafts });
}

/** Edits the room's draft while it is `ready` and the room takes messages. */
export function editDraft(store: DesktopStore, room: Room, patch: DraftPatch): void {
  const authorized = store.authorized(room);
  if (authorized === undefined || !authorized.canSend) return;
  const draft = store.get().drafts[room.id] ?? emptyDraft;
  const next = editedDraft(draft, patch, room.kind === "topic" ? authorized.visibility : undefined);
  if (next !== undefined) setDraft(store, room.id, next);
}

/**
 * Throws the draft away, but only once its outcome is known; the draft of a
 * room that is no longer listed whenever no step of it is running.
 */
export function discardDraft(store: DesktopStore, room: Pick<Room, "kind" | "id">): void {
  const draft = store.get().drafts[room.id];
  const listed = store.getRoom(room.kind, room.id) !== undefined;
  if (draft !== undefined && isDiscardable(draft, listed)) removeDraft(store, room.id);
}

/** Opens (from `checked`) or closes (back to `checked`) the duplicate warning. */
export function confirmResend(store: DesktopStore, room: Room, open: boolean): void {
  const draft = store.get().drafts[room.id];
  const authorized = store.authorized(room);
  if (draft === undefined || authorized === undefined) return;
  const next = resendConfirmation(draft, open, authorized.canSend);
  if (next !== undefined) setDraft(store, room.id, next);
}

/**
 * Reads the room's history again so that the person can see whether a
 * message whose outcome is open arrived. A blocked draft first refreshes the
 * lists, which tell whether the room takes messages again.
 */
export async function checkDraft(store: DesktopStore, room: Room): Promise<void> {
  const draft = store.get().drafts[room.id];
  if (draft === undefined || !canStartCheck(draft)) return;
  const scope = store.scope;
  const checking: Draft = { ...draft, phase: "checking" };
  setDraft(store, room.id, checking);
  if (draft.phase === "blocked") {
    try {
      await store.refresh(true);
    } catch {
      // The history read below decides.
    }
  }
  const read = await loadHistory(store, room, "check");
  if (store.scope !== scope || store.get().drafts[room.id] !== checking) return;
  setDraft(store, room.id, checkedDraft(draft, read, store.authorized(room)?.canSend === true));
}

/** Ends a send early without a request having left: the draft as it was, changed. */
class DraftRefusal {
  constructor(readonly draft: Draft) {}
}

/** Sends the room's draft (`resend`: the recorded attempt again, after the warning). */
export async function send(store: DesktopStore, room: Room, resend = false): Promise<void> {
  const scope = store.scope;
  const account = store.get().account;
  const authorized = store.authorized(room);
  const before = store.get().drafts[room.id];
  if (scope === undefined || account === undefined || authorized === undefined || !authorized.canSend) return;
  if (before === undefined || !canStartSend(before, resend)) return;

  let attempt: DraftAttempt | undefined = resend ? before.attempt : undefined;
  let sending: Draft = { ...before, phase: "sending" };
  setDraft(store, room.id, sending);
  const counts = (): boolean =>
    store.scope === scope && store.authorized(room) !== undefined && store.get().drafts[room.id] === sending;

  try {
    if (attempt === undefined) {
      if (room.kind === "topic") {
        const built = await buildTopicAttempt(store, scope, room, before, counts);
        if (built === undefined) return;
        attempt = built;
      } else {
        attempt = directAttempt(authorized, before, store.newIdempotencyKey());
      }
      // Recorded before the request leaves, so a lost answer keeps it.
      sending = { ...sending, attempt };
      setDraft(store, room.id, sending);
    }

    const answer = await store.call(scope, attempt);
    if (!counts()) return;
    const message = parseMessage(answer, authorized.conversation);
    if (!confirmsAttempt(message, attempt, account.id)) throw invalidResponse();

    // A reply may answer an inbox request: the inbox must be read afresh.
    if (attempt.reply_to !== undefined) store.inboxJob = undefined;
    const view = store.get();
    const drafts = { ...view.drafts };
    delete drafts[room.id];
    store.set({
      drafts,
      histories: storeHistory(
        view.histories,
        room.id,
        withPostedMessage(view.histories[room.id], authorized.revision, message),
        view.selected,
      ),
    });
    startRefresh(store);
  } catch (rejection) {
    if (!counts()) return;
    if (rejection instanceof DraftRefusal) {
      setDraft(store, room.id, rejection.draft);
      return;
    }
    const error = normalizeError(rejection);
    if (authorized.membershipSince !== undefined && isDeniedError(error)) {
      // The room goes, the text stays: nothing was delivered, so it waits,
      // editable, for the room to come back.
      setDraft(store, room.id, withDraftFields(before, { phase: "ready", error: "sendingBlocked", attempt: undefined }));
      store.denyRoom(authorized);
      return;
    }
    setDraft(store, room.id, failedSendDraft(before, sendError(error), attempt));
  }
}

/**
 * Checks that the topic still takes this message for the audience it was
 * written for, reads the replied message's thread, and builds the post.
 * Answers none when the send no longer counts; throws a `DraftRefusal`
 * when nothing may be sent, or the failure of a read.
 */
async function buildTopicAttempt(
  store: DesktopStore,
  scope: SessionScope,
  room: Room,
  draft: Draft,
  counts: () => boolean,
): Promise<DraftAttempt | undefined> {
  const ok = await checkTopicPosting(store, room);
  if (!counts()) return undefined;
  const listed = store.authorized(room);
  if (!ok || listed === undefined || listed.visibility === undefined || draft.visibility === undefined) {
    throw new DraftRefusal(withDraftFields(draft, { error: "postingCheckFailed" }));
  }
  if (!listed.canSend) throw new DraftRefusal({ ...draft, phase: "blocked", error: "sendingBlocked" });
  if (listed.visibility !== draft.visibility) {
    throw new DraftRefusal({ ...draft, visibility: listed.visibility, error: "topicScopeChanged" });
  }

  let rootId: string | undefined;
  if (draft.reply !== undefined) {
    const request: TopicDiscussionRequest & { readonly message_id: string } = {
      op: "topic_discussion",
      id: room.id,
      view: "thread",
      message_id: draft.reply,
    };
    const answer = await store.call(scope, request);
    if (!counts()) return undefined;
    const thread = parseDiscussionPage(answer, listed, request);
    if (!sameMembership(thread.room, listed) || thread.room.revision < listed.revision) throw invalidResponse();
    // The thread reader refuses a topic without an audience.
    const visibility = thread.room.visibility;
    if (visibility !== draft.visibility) {
      throw new DraftRefusal(withDraftFields(draft, { visibility, error: "topicScopeChanged" }));
    }
    const reply = draft.reply;
    if (![thread.root, thread.focus, ...thread.rows].some((message) => message?.id === reply)) {
      throw errorReply(400, "invalid_reply_to");
    }
    rootId = thread.root?.id;
  }
  return topicAttempt(room, { ...draft, visibility: draft.visibility }, store.newIdempotencyKey(), rootId);
}
