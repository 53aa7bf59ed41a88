// Rules the composers share: whether a text may be sent and where an
// @-mention is being typed.

import { codePointLength, hasContent, isWhiteSpace } from "./text";

export const MESSAGE_CODE_POINT_LIMIT = 10_000;
export const MENTION_QUERY_LIMIT = 48;

/**
 * The text has content, no NUL and at most 10,000 code points as typed (the
 * count the composers' limit shows; what is sent is the trimmed text).
 */
export function isSendableText(text: string): boolean {
  if (!hasContent(text) || text.includes("\u0000")) return false;
  return codePointLength(text) <= MESSAGE_CODE_POINT_LIMIT;
}

export interface MentionTrigger {
  /** The characters typed after the "@". */
  readonly query: string;
  /** UTF-16 index of the "@". */
  readonly start: number;
  /** UTF-16 index of the caret. */
  readonly end: number;
}

/**
 * The mention being typed just before the caret: an "@" at the start of the
 * text or after white space, followed by up to 48 code points that are
 * neither "@" nor white space. None otherwise.
 */
export function findMentionTrigger(text: string, caret: number): MentionTrigger | undefined {
  if (!Number.isInteger(caret) || caret < 0 || caret > text.length) return undefined;
  let index = caret;
  let codePoints = 0;
  while (index > 0) {
    const unit = text.charCodeAt(index - 1);
    if (unit === 0x40) break; // "@"
    if (isWhiteSpace(unit)) return undefined;
    const isLowSurrogate = unit >= 0xdc00 && unit <= 0xdfff;
    const previous = index >= 2 ? text.charCodeAt(index - 2) : 0;
    index -= isLowSurrogate && previous >= 0xd800 && previous <= 0xdbff ? 2 : 1;
    codePoints += 1;
    if (codePoints > MENTION_QUERY_LIMIT) return undefined;
  }
  if (index === 0) return undefined; // no "@" before the caret
  const at = index - 1;
  if (at > 0 && !isWhiteSpace(text.charCodeAt(at - 1))) return undefined;
  return { query: text.slice(index, caret), start: at, end: caret };
}
