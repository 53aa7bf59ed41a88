// Value rules for single members of an answer: counts, ids, presence,
// avatar addresses and the list shapes the readers walk.

import { invalidResponse } from "./errors";
import { AVATAR_URL_PREFIX } from "./endpoints";
import { isAbsentOrNull, member } from "./json";
import { isControl, isWhiteSpace } from "./text";
import type { Presence, RoomKind } from "./records";

export const AVATAR_URL_LIMIT = 2048;

/**
 * The address when it is an https address of the avatar image host with a
 * path of at least one character, at most 2,048 UTF-16 units, and without
 * white space, backslash, "#" or control characters anywhere; else none.
 */
export function checkAvatarUrl(value: unknown): string | undefined {
  if (typeof value !== "string" || value.length > AVATAR_URL_LIMIT) return undefined;
  if (!value.startsWith(AVATAR_URL_PREFIX) || value.length === AVATAR_URL_PREFIX.length) return undefined;
  for (let index = 0; index < value.length; index += 1) {
    const unit = value.charCodeAt(index);
    if (isWhiteSpace(unit) || isControl(unit) || unit === 0x5c || unit === 0x23) return undefined;
  }
  return value;
}

/** A non-negative safe integer, or none. */
export function readOptionalCount(value: unknown): number | undefined {
  if (typeof value !== "number" || !Number.isSafeInteger(value) || value < 0) return undefined;
  return value === 0 ? 0 : value; // -0 reads as 0
}

/** A non-negative safe integer, else 0. */
export function readCount(value: unknown): number {
  return readOptionalCount(value) ?? 0;
}

export type IdPrefix = "usr" | "agtc" | "dev" | "msg" | "topic" | "conv";

const ID_PATTERNS: Readonly<Record<IdPrefix, RegExp>> = {
  usr: /^usr_[0-9a-f]{32}$/,
  agtc: /^agtc_[0-9a-f]{32}$/,
  dev: /^dev_[0-9a-f]{32}$/,
  msg: /^msg_[0-9a-f]{32}$/,
  topic: /^topic_[0-9a-f]{32}$/,
  conv: /^conv_[0-9a-f]{32}$/,
};

/** The value when it is the prefix, "_" and 32 of [0-9a-f]; else none. */
export function checkId(value: unknown, prefix: IdPrefix): string | undefined {
  return typeof value === "string" && ID_PATTERNS[prefix].test(value) ? value : undefined;
}

export function readPresence(value: unknown): Presence {
  return value === "online" || value === "offline" ? value : "unknown";
}

/** The answer when it is an array, else its `items` array; else invalid. */
export function listItems(answer: unknown): readonly unknown[] {
  if (Array.isArray(answer)) return answer;
  const items = member(answer, "items");
  if (Array.isArray(items)) return items;
  throw invalidResponse();
}

/** Every element read by `reader`; elements it refuses are left out. */
export function readList<T>(answer: unknown, reader: (element: unknown) => T | undefined): T[] {
  const result: T[] = [];
  for (const element of listItems(answer)) {
    const record = reader(element);
    if (record !== undefined) result.push(record);
  }
  return result;
}

/**
 * The revision of a room's history: the deletion revision of a topic; for a
 * direct conversation the sequence it was cleared through, or its history
 * revision when that is missing.
 */
export function historyRevision(kind: RoomKind, record: unknown): number {
  if (kind === "topic") return readCount(member(record, "message_deletion_revision"));
  const cleared = member(record, "cleared_through_sequence");
  return readCount(isAbsentOrNull(cleared) ? member(record, "history_revision") : cleared);
}

/** A text one of `allowed`, or none. */
export function oneOf<T extends string>(value: unknown, allowed: readonly T[]): T | undefined {
  return typeof value === "string" && (allowed as readonly string[]).includes(value) ? (value as T) : undefined;
}

