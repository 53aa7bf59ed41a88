// What the topics page asks of the store. The page names only the methods it
// calls, so a test can hand it a small stand-in with the same shape.

import type { MentionCandidate, Room } from "../../model";

export type DraftPhase = "ready" | "sending" | "uncertain" | "checking" | "checked" | "checkFailed" | "blocked" | "confirm";

export interface DraftReplyPreview {
  readonly actor: string;
  readonly text?: string;
}

export interface Draft {
  readonly text: string;
  readonly phase: DraftPhase;
  readonly reply?: string;
  readonly replyPreview?: DraftReplyPreview;
  readonly mention?: MentionCandidate;
  readonly error?: string;
}

export const emptyDraft: Draft = Object.freeze({ text: "", phase: "ready" });

export interface DraftPatch {
  readonly text?: string;
  readonly reply?: string | undefined;
  readonly replyPreview?: DraftReplyPreview | undefined;
  readonly mention?: MentionCandidate | undefined;
}

export interface TopicComposerStore {
  findMentions(room: Room, query: string): Promise<readonly MentionCandidate[]>;
  editDraft(room: Room, patch: DraftPatch): void;
  send(room: Room, resend?: boolean): Promise<void>;
  checkDraft(room: Room): Promise<void>;
  discardDraft(room: Room): void;
  confirmResend(room: Room, open: boolean): void;
  checkTopicPosting(room: Room): Promise<boolean>;
}
