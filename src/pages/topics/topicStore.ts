// What the topics page asks of the store. The views name only the methods
// they call, so a test can hand them a small stand-in with the same shape.

import type { DesktopStore, ViewSource } from "../../store";

export type { Draft, DraftPhase } from "../../store";
export type { DraftEdit as DraftPatch } from "../../store";

export { emptyDraft } from "../../store/conversationDraft";

export type TopicComposerStore = Pick<
  DesktopStore,
  "findMentions" | "editDraft" | "send" | "checkDraft" | "discardDraft" | "confirmResend" | "checkTopicPosting"
>;

export type InboxSourceStore = Pick<DesktopStore, "editDraft" | "openInboxSource" | "navigate">;

export type TopicDocumentStore = TopicComposerStore &
  InboxSourceStore &
  ViewSource &
  Pick<DesktopStore, "refreshPreparations" | "markRead" | "refresh" | "useKeptText" | "discardKeptText">;

export type TopicPageStore = TopicDocumentStore & Pick<DesktopStore, "select">;
