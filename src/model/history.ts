// Readers of a room's latest history page and of one topic thread.

import { invalidResponse } from "./errors";
import { entries, hasMember, isAbsentOrNull, isObject, member } from "./json";
import { parseMessage } from "./messages";
import type { DiscussionPage, HistoryPage, Presence, Room, TimelineMessage } from "./records";
import { parseRoom } from "./rooms";
import { checkId, historyRevision, listItems, readOptionalCount, readPresence } from "./values";

export const HISTORY_ROW_LIMIT = 50;
export const DISCUSSION_ACTIVITY_LIMIT = 50;

const DISCUSSION_CURSOR = /^[A-Za-z0-9_-]{1,256}$/;

/**
 * Reads list elements as messages of one conversation in strictly rising
 * sequence with unique ids; any element that breaks this fails the answer.
 */
function readRows(
  elements: readonly unknown[],
  conversation: string,
  accept: (message: TimelineMessage) => boolean = () => true,
): TimelineMessage[] {
  if (elements.length > HISTORY_ROW_LIMIT) throw invalidResponse();
  const rows: TimelineMessage[] = [];
  const seen = new Set<string>();
  let previous = 0;
  for (const element of elements) {
    const message = parseMessage(element, conversation);
    if (message === undefined || !accept(message)) throw invalidResponse();
    if (message.sequence <= previous || seen.has(message.id)) throw invalidResponse();
    seen.add(message.id);
    previous = message.sequence;
    rows.push(message);
  }
  return rows;
}

function readPresenceMap(value: unknown): Map<string, Presence> {
  const presence = new Map<string, Presence>();
  if (!isObject(value)) return presence;
  for (const [key, status] of entries(value)) {
    if (checkId(key, "agtc") !== undefined) presence.set(key, readPresence(status));
  }
  return presence;
}

/** The latest history page of `room` (at most 50 rows). */
export function parseHistoryPage(answer: unknown, room: Pick<Room, "kind" | "conversation">): HistoryPage {
  if (hasMember(answer, "conversation_id") && member(answer, "conversation_id") !== room.conversation) {
    throw invalidResponse();
  }
  const rows = readRows(listItems(answer), room.conversation);
  const page: { rows: TimelineMessage[]; revision: number; presence?: Map<string, Presence> } = {
    rows,
    revision: historyRevision(room.kind, answer),
  };
  const presence = member(answer, "agent_presence");
  if (!isAbsentOrNull(presence)) page.presence = readPresenceMap(presence);
  return page;
}

/** The request whose answer is being read: the thread of `message_id`. */
export interface DiscussionRequest {
  readonly message_id: string;
}

function checkActivities(value: unknown, readThreadMessage: (value: unknown) => TimelineMessage, head: number): void {
  if (isAbsentOrNull(value)) return;
  if (!Array.isArray(value) || value.length > DISCUSSION_ACTIVITY_LIMIT) throw invalidResponse();
  const roots = new Set<string>();
  let previousLast = Number.POSITIVE_INFINITY;
  for (const activity of value) {
    const root = readThreadMessage(member(activity, "root"));
    const last = readOptionalCount(member(activity, "last_sequence"));
    if (root.quote || roots.has(root.id)) throw invalidResponse();
    if (checkId(member(activity, "first_unread_id"), "msg") === undefined) throw invalidResponse();
    if (last === undefined || last < root.sequence || last > head || last >= previousLast) throw invalidResponse();
    roots.add(root.id);
    previousLast = last;
  }
}

function checkCursor(value: unknown): void {
  if (isAbsentOrNull(value) || value === "") return;
  if (typeof value !== "string" || !DISCUSSION_CURSOR.test(value)) throw invalidResponse();
}

/**
 * The thread of one topic message. Everything the answer carries is
 * checked, even the parts the page does not keep, so that a malformed
 * answer is refused as a whole.
 */
export function parseDiscussionPage(
  answer: unknown,
  room: Pick<Room, "id" | "conversation">,
  request: DiscussionRequest,
): DiscussionPage {
  const topic = parseRoom("topic", member(answer, "topic"));
  const head = readOptionalCount(member(answer, "head_sequence"));
  if (
    topic === undefined ||
    head === undefined ||
    topic.id !== room.id ||
    topic.conversation !== room.conversation ||
    topic.visibility === undefined ||
    topic.readThrough > head
  ) {
    throw invalidResponse();
  }

  const withinHead = (message: TimelineMessage): boolean => message.sequence <= head;
  const readThreadMessage = (value: unknown): TimelineMessage => {
    const message = parseMessage(value, topic.conversation);
    if (message === undefined || !withinHead(message)) throw invalidResponse();
    return message;
  };
  const readOptionalMessage = (name: string): TimelineMessage | undefined => {
    const value = member(answer, name);
    return isAbsentOrNull(value) ? undefined : readThreadMessage(value);
  };

  const rows = readRows(listItems(answer), topic.conversation, withinHead);
  const root = readOptionalMessage("root");
  const focus = readOptionalMessage("focus");
  if (root === undefined) {
    if (focus === undefined || focus.id !== request.message_id) throw invalidResponse();
  } else if (root.quote || rows.some((row) => row.sequence <= root.sequence)) {
    throw invalidResponse();
  }

  checkActivities(member(answer, "activities"), readThreadMessage, head);
  readOptionalMessage("receipt");
  checkCursor(member(answer, "previous_cursor"));
  checkCursor(member(answer, "next_cursor"));

  const page: { room: Room; head: number; rows: TimelineMessage[]; root?: TimelineMessage; focus?: TimelineMessage } = {
    room: topic,
    head,
    rows,
  };
  if (root !== undefined) page.root = root;
  if (focus !== undefined) page.focus = focus;
  return page;
}
