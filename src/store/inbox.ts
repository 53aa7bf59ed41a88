// The paged inbox of reply requests and opening the topic message behind one.

import { isDeniedError, isGoneError, normalizeError } from "../desktop/errors";
import type { TopicDiscussionRequest } from "../desktop/requests";
import { errorReply, invalidResponse } from "../model/errors";
import { parseDiscussionPage, parseInboxPage, parseRoom, type Room } from "../model";
import { member } from "../model/json";
import type { DesktopStore, InboxDirection, InboxJob, InboxTarget } from "./desktopStore";
import { sameMembership } from "./rooms";
import { newToken } from "./tokens";
import type { DiscussionEntry, InboxSource } from "./viewState";

export function refreshInbox(store: DesktopStore, direction: InboxDirection | undefined): Promise<void> | undefined {
  const scope = store.scope;
  if (scope === undefined || store.view.account === undefined) return undefined;
  const shown = store.view.inbox;
  let cursors: readonly string[];
  if (direction === "next") {
    const next = shown.data?.nextCursor;
    if (next === undefined || shown.cursors.includes(next)) return undefined;
    cursors = [...shown.cursors, next];
  } else if (direction === "previous") {
    if (shown.cursors.length === 0) return undefined;
    cursors = shown.cursors.slice(0, -1);
  } else {
    cursors = shown.cursors;
  }
  const cursor = cursors.at(-1);
  const running = store.inboxJob;
  if (running !== undefined && (direction === undefined || running.cursor === cursor)) return running.task;

  const job: { -readonly [K in keyof InboxJob]: InboxJob[K] } = { task: Promise.resolve() };
  if (cursor !== undefined) job.cursor = cursor;
  const counts = (): boolean => store.scope === scope && store.inboxJob === job;
  store.inboxJob = job;
  job.task = (async () => {
    try {
      const answer = await store.call(scope, cursor === undefined ? { op: "inbox" } : { op: "inbox", cursor });
      if (counts()) store.set({ inbox: { data: parseInboxPage(answer), cursors } });
    } catch (error) {
      if (!counts()) return;
      store.set({ inbox: isGoneError(error) ? { cursors: [], failed: true } : { ...shown, failed: true } });
    } finally {
      if (counts()) store.inboxJob = undefined;
    }
  })();
  return job.task;
}

/** Drops what the inbox shows of a topic and reads the first page again. */
export function invalidateInbox(store: DesktopStore, topicId: string): void {
  const holds = store.view.inbox.data?.items.some((item) => item.topic === topicId) ?? false;
  if (!holds && store.inboxJob === undefined) return;
  store.inboxJob = undefined;
  if (holds) store.set({ inbox: { cursors: [] } });
  queueMicrotask(() => void store.refreshInbox());
}

export async function openInboxSource(store: DesktopStore, target: InboxTarget): Promise<void> {
  const scope = store.scope;
  if (scope === undefined) return;
  const { topic, id } = target;
  const source: InboxSource = { topic, id, state: "loading" };
  store.selection = newToken();
  store.set({ page: "topics", selected: { ...store.view.selected, topic }, preparations: [], inboxSource: source });
  const counts = (): boolean => store.scope === scope && store.view.inboxSource === source;
  let room: Room | undefined = store.getRoom("topic", topic);
  try {
    if (room === undefined) {
      const answer = await store.call(scope, { op: "topics", id: topic });
      if (!counts()) return;
      room = listFoundTopic(store, topic, answer);
    }
    const request: TopicDiscussionRequest = { op: "topic_discussion", id: topic, view: "thread", message_id: id };
    const answer = await store.call(scope, request);
    if (!counts()) return;
    const page = parseDiscussionPage(answer, room, { message_id: id });
    const listed = store.authorized(room);
    if (listed === undefined || !sameMembership(page.room, listed) || page.room.revision < listed.revision) {
      throw invalidResponse();
    }
    const message = [page.focus, page.root, ...page.rows].find((candidate) => candidate?.id === id);
    if (message === undefined) throw errorReply(404, "topic_message_unavailable");
    store.setDiscussion(topic, id, { page });
    store.set({ inboxSource: { ...source, state: "ready", message } });
    await store.loadHistory(listed, "open");
  } catch (failure) {
    if (!counts()) return;
    const error = normalizeError(failure);
    const listed = room === undefined ? undefined : store.authorized(room);
    if (listed !== undefined && error.status === 403 && isDeniedError(error)) store.denyRoom(listed);
    const gone = isGoneError(error);
    if (gone) store.invalidateInbox(topic);
    store.set({ inboxSource: { ...source, state: gone ? "missing" : "retry" } });
  }
}

/** Reads the single-topic answer of a topic not listed yet and lists it. */
function listFoundTopic(store: DesktopStore, topic: string, answer: unknown): Room {
  if (member(answer, "id") !== topic) throw invalidResponse();
  if (member(answer, "participant") === false) throw errorReply(403, "forbidden");
  const read = parseRoom("topic", answer);
  if (read === undefined || store.olderMembership(read)) throw invalidResponse();
  const listed = store.getRoom("topic", topic);
  if (listed !== undefined) return listed;
  let denied = store.view.denied;
  if (denied.has(topic)) {
    const lifted = new Set(denied);
    lifted.delete(topic);
    if (store.scope !== undefined) store.saveDenials(store.scope.revision, lifted);
    denied = lifted;
  }
  store.catalogs.topics = newToken();
  store.addedRooms.add(topic);
  store.rememberMembership(read);
  store.set({ topics: [...store.view.topics, read], denied });
  return read;
}

/**
 * Keeps the thread of the inbox request being opened. Only the request
 * shown reads its thread, and opening a request reads its thread afresh,
 * so the threads of requests opened before are dropped: a window left open
 * for days holds one thread, not one for every request ever opened.
 */
export function setDiscussion(store: DesktopStore, topicId: string, messageId: string, entry: DiscussionEntry): void {
  store.set({ topicViews: { [topicId]: { [messageId]: entry } } });
}
