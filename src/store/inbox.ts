// The paged inbox of reply requests and opening the topic message behind one.

import type { DesktopStore, InboxDirection, InboxTarget } from "./desktopStore";
import type { DiscussionEntry } from "./viewState";

export function refreshInbox(store: DesktopStore, direction: InboxDirection | undefined): Promise<void> | undefined {
  void store, direction;
  return undefined;
}

export function invalidateInbox(store: DesktopStore, topicId: string): void {
  void store, topicId;
}

export async function openInboxSource(store: DesktopStore, target: InboxTarget): Promise<void> {
  void store, target;
}

export function setDiscussion(store: DesktopStore, topicId: string, messageId: string, entry: DiscussionEntry): void {
  const topic = store.view.topicViews[topicId] ?? {};
  store.set({ topicViews: { ...store.view.topicViews, [topicId]: { ...topic, [messageId]: entry } } });
}
