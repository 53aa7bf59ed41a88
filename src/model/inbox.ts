// Readers of the inbox page of reply requests and of the unread count.

import { invalidResponse } from "./errors";
import { parseDate } from "./dates";
import { isObject, member } from "./json";
import type { ActorKind, InboxItem, InboxListing } from "./records";
import { collapseWhiteSpace, hasContent, isControl, sanitizeName, someCodePoint } from "./text";
import { checkId, readCount, readOptionalCount } from "./values";

export const INBOX_PAGE_LIMIT = 25;
export const INBOX_CURSOR_UNIT_LIMIT = 1024;

function readCursor(value: unknown): string | undefined {
  if (typeof value !== "string" || !hasContent(value)) return undefined;
  if (value.length > INBOX_CURSOR_UNIT_LIMIT || someCodePoint(value, isControl)) return undefined;
  return value;
}

function readItem(value: unknown, seen: Set<string>): InboxItem {
  const id = checkId(member(value, "message_id"), "msg");
  const topic = checkId(member(value, "topic_id"), "topic");
  const title = sanitizeName(member(value, "topic_title"));
  const actorName = sanitizeName(member(value, "actor_name"));
  const actorType = member(value, "actor_type");
  const preview = member(value, "preview");
  const date = parseDate(member(value, "created_at"));
  if (id === undefined || seen.has(id) || topic === undefined || title === "" || actorName === "") {
    throw invalidResponse();
  }
  if ((actorType !== "human" && actorType !== "agent") || typeof preview !== "string" || !Number.isFinite(date)) {
    throw invalidResponse();
  }
  seen.add(id);
  return {
    id,
    topic,
    title,
    actorName,
    actorType: actorType as ActorKind,
    preview: sanitizeName(collapseWhiteSpace(preview)),
    date,
  };
}

/** One inbox page; any item that breaks the rules fails the whole page. */
export function parseInboxPage(answer: unknown): InboxListing {
  if (!isObject(answer)) throw invalidResponse();
  const pendingCount = readOptionalCount(member(answer, "pending_count"));
  const hasMore = member(answer, "has_more");
  const cursor = readCursor(member(answer, "next_cursor"));
  if (pendingCount === undefined || typeof hasMore !== "boolean" || (hasMore && cursor === undefined)) {
    throw invalidResponse();
  }
  const elements = member(answer, "items");
  if (!Array.isArray(elements)) throw invalidResponse();
  if (elements.length > INBOX_PAGE_LIMIT || elements.length > pendingCount || (hasMore && elements.length === 0)) {
    throw invalidResponse();
  }
  const seen = new Set<string>();
  const items = elements.map((element) => readItem(element, seen));
  return hasMore ? { items, pendingCount, nextCursor: cursor as string } : { items, pendingCount };
}

/** The unread count: a count, or a flag read as 1 or 0; else none. */
export function parseUnread(answer: unknown): number | undefined {
  const count = member(answer, "unread_count");
  if (typeof count === "number") return readCount(count);
  const flag = member(answer, "unread");
  if (typeof flag === "boolean") return flag ? 1 : 0;
  return undefined;
}
