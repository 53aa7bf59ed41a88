// Pure rules of the topic composer: how long the text counts, what choosing
// a mention candidate does to the text, and when a mention still stands.

import { codePointLength, findMentionTrigger, MESSAGE_CODE_POINT_LIMIT, type MentionTrigger } from "../../model";

/** Below this many UTF-16 units the unit count stands in for the code-point count. */
const EXACT_COUNT_FROM = 8_000;
/** Above this length the hint shows how much of the limit is used. */
export const COUNTER_FROM = 8_500;
export const MESSAGE_LIMIT = MESSAGE_CODE_POINT_LIMIT;

/**
 * The text's length as the composer counts it: UTF-16 units while that is
 * at most 8,000 (it can only overstate, and nothing below 8,500 depends on
 * the exact count), code points beyond.
 */
export function composerLength(text: string): number {
  return text.length <= EXACT_COUNT_FROM ? text.length : codePointLength(text);
}

/** The mention being typed at the caret, with the key that names its lookup. */
export interface ActiveTrigger extends MentionTrigger {
  readonly key: string;
}

export function activeTrigger(text: string, caret: number): ActiveTrigger | undefined {
  const trigger = findMentionTrigger(text, caret);
  return trigger && { ...trigger, key: `${trigger.start}:${trigger.query}` };
}

/**
 * The text after choosing a candidate for the trigger: the typed "@query"
 * becomes "@name " and the caret goes just after it.
 */
export function insertMention(text: string, trigger: MentionTrigger, name: string): { text: string; caret: number } {
  const insertion = `@${name} `;
  return {
    text: text.slice(0, trigger.start) + insertion + text.slice(trigger.end),
    caret: trigger.start + insertion.length,
  };
}

/** A mention stands while the text still names it after an at sign. */
export function keepsMention(text: string, name: string): boolean {
  return text.includes(`@${name}`);
}

/** The first `limit` UTF-16 units of a text. */
export function excerpt(text: string, limit: number): string {
  return text.slice(0, limit);
}
