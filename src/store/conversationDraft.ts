// The composer draft of one room and every move between its phases. These
// are pure functions of the draft (and of what the caller learnt); the store
// decides when each move applies and stores the result.
//
// The aim of the phases: a message is never silently lost and never silently
// sent twice. Whenever the outcome of a send is not known the text stays on
// screen, read-only, with the request that was sent, so that the person can
// re-read the history and, if needed, send exactly that request again.

import { type ErrorReply, isGoneError } from "../desktop/errors";
import { isSendableText } from "../model/composer";
import type { Visibility } from "../model/records";
import type { DraftEdit } from "./desktopStore";
import type { Draft, DraftError, DraftPhase } from "./viewState";

export type { Draft, DraftError, DraftPhase };

/** The request of a send; a resend sends exactly this again. */
export type DraftAttempt = NonNullable<Draft["attempt"]>;
export type DirectAttempt = Extract<DraftAttempt, { readonly op: "send" }>;
export type TopicAttempt = Extract<DraftAttempt, { readonly op: "publish_topic" }>;

/** What a room without a draft behaves as. */
export const emptyDraft: Draft = Object.freeze({ text: "", phase: "ready" });

/**
 * An edit. A member that is present with no value removes that field; a
 * member that is not present leaves it as it was.
 */
export type DraftPatch = DraftEdit;

type WritableDraft = { -readonly [K in keyof Draft]: Draft[K] };

/** The draft with `changes` written over it; undefined values remove a field. */
export function withDraftFields(draft: Draft, changes: Partial<WritableDraft>): Draft {
  const next: WritableDraft = { ...draft };
  for (const name of Object.keys(changes) as Array<keyof Draft>) {
    const value = changes[name];
    if (value === undefined) delete next[name];
    else (next as Record<string, unknown>)[name] = value;
  }
  return next;
}

/**
 * An edit of a `ready` draft; none in any other phase. Cancelling the reply
 * drops its preview too, the audience is fixed at the first edit (or at a
 * later one while the draft still has none), and the last refusal is
 * cleared because the person acted on it.
 */
export function editedDraft(draft: Draft, patch: DraftPatch, topicVisibility: Visibility | undefined): Draft | undefined {
  if (draft.phase !== "ready") return undefined;
  const changes: Partial<WritableDraft> = {};
  for (const name of ["text", "reply", "replyPreview", "mention"] as const) {
    if (Object.prototype.hasOwnProperty.call(patch, name)) {
      (changes as Record<string, unknown>)[name] = patch[name];
    }
  }
  if (Object.prototype.hasOwnProperty.call(patch, "reply") && patch.reply === undefined) {
    changes.replyPreview = undefined;
  }
  changes.visibility = draft.visibility ?? topicVisibility;
  changes.error = undefined;
  return withDraftFields(draft, changes);
}

/**
 * Only a draft whose outcome is known may be thrown away while its room is
 * listed. Once the room is gone nothing can be checked there any more, so
 * the person may drop any draft that is not in the middle of a step.
 */
export function isDiscardable(draft: Draft, roomListed = true): boolean {
  if (!roomListed) return draft.phase !== "sending" && draft.phase !== "checking";
  return draft.phase === "ready" || draft.phase === "checked" || draft.phase === "blocked";
}

/** A first send starts from `ready`, a resend from `confirm`; both need a sendable text. */
export function canStartSend(draft: Draft, resend: boolean): boolean {
  return draft.phase === (resend ? "confirm" : "ready") && isSendableText(draft.text);
}

/** A check re-reads the history for a draft whose outcome is open or refused. */
export function canStartCheck(draft: Draft): boolean {
  return (
    draft.phase === "uncertain" ||
    draft.phase === "checked" ||
    draft.phase === "checkFailed" ||
    draft.phase === "blocked"
  );
}

/**
 * Where a check ends. A blocked draft becomes editable again only when the
 * history was read and the room accepts messages; any other draft is
 * `checked` when the history was read and `checkFailed` when not. The text,
 * the attempt and the error stay.
 */
export function checkedDraft(before: Draft, historyRead: boolean, canSend: boolean): Draft {
  if (before.phase === "blocked") {
    return { ...before, phase: historyRead && canSend ? "ready" : "blocked" };
  }
  return { ...before, phase: historyRead ? "checked" : "checkFailed" };
}

/**
 * The duplicate warning: opening it needs a `checked` draft in a room that
 * accepts messages; closing it returns a `confirm` draft to `checked`.
 */
export function resendConfirmation(draft: Draft, open: boolean, canSend: boolean): Draft | undefined {
  if (open) return draft.phase === "checked" && canSend ? { ...draft, phase: "confirm" } : undefined;
  return draft.phase === "confirm" ? { ...draft, phase: "checked" } : undefined;
}

/** How a failed send is read: which phase follows and which refusal to show. */
export interface SendFailure {
  readonly phase: DraftPhase;
  readonly error?: DraftError;
}

/**
 * Only failures that prove the message was refused leave the draft editable
 * or blocked; every other failure may hide a delivered message and makes it
 * `uncertain`.
 */
export function sendError(error: ErrorReply): SendFailure {
  const { code } = error;
  if (isGoneError(error) || code === "topic_not_open" || code === "agent_dm_unavailable") {
    return { phase: "blocked", error: "sendingBlocked" };
  }
  if (code === "invalid_reply_to" || code === "topic_message_unavailable") return { phase: "ready", error: "replyInvalid" };
  if (code === "topic_visibility_changed") return { phase: "ready", error: "topicScopeChanged" };
  if (code === "invalid_reply_target") return { phase: "ready", error: "mentionInvalid" };
  return { phase: "uncertain" };
}

/**
 * The draft after a failed send. `before` is the draft as it was before
 * sending (`ready`, or `confirm` for a resend), `attempt` the request of
 * this send (none when the failure came before it was built).
 *
 * A refusal proves that nothing was delivered, so it leaves the draft as its
 * row says and forgets the attempt, a resend's too: sending the refused
 * request again would only be refused again. A draft becomes `uncertain`
 * only with the request that may have left; when none was built, nothing
 * left the page and the text stays editable.
 */
export function failedSendDraft(before: Draft, failure: SendFailure, attempt: DraftAttempt | undefined): Draft {
  if (failure.phase !== "uncertain") {
    return withDraftFields(before, { phase: failure.phase, error: failure.error, attempt: undefined });
  }
  if (attempt === undefined) {
    return withDraftFields(before, { phase: "ready", error: "postingCheckFailed", attempt: undefined });
  }
  return withDraftFields(before, { phase: "uncertain", attempt });
}
