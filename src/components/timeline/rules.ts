// Small rules the conversation views share: which presence an agent shows,
// what a reply button remembers of the message it answers, and how a
// message's date reads in the page's language.

import type { AgentConnection, HistoryPage, Presence, Room, TimelineMessage } from "../../model";
import { agentPresence, grantState } from "../../model";
import { withClock } from "../../i18n";

/** What the presence rules look at in the view state. */
export interface PresenceSource {
  readonly devices: readonly AgentConnection[];
  readonly removed: ReadonlySet<string>;
}

function connectionOf(source: PresenceSource, agent: string): AgentConnection | undefined {
  return source.devices.find((connection) => connection.id === agent);
}

/**
 * The presence a room shows: only a room with an agent has one. A removed
 * agent is offline; otherwise its listed connection decides, with the room's
 * own report as the fallback.
 */
export function roomPresence(room: Room, source: PresenceSource, now: number = Date.now()): Presence | undefined {
  if (room.agent === undefined) return undefined;
  if (source.removed.has(room.agent)) return "offline";
  return agentPresence(connectionOf(source, room.agent), room.presence, now);
}

/**
 * The presence shown beside an agent's message: offline for a removed agent
 * or an ended grant; otherwise the listed connection's, falling back on the
 * history's report of that agent, then on the room's own when the agent is
 * the room's agent. People's messages have none.
 */
export function messagePresence(
  message: TimelineMessage,
  room: Room,
  history: HistoryPage | undefined,
  source: PresenceSource,
  now: number = Date.now(),
): Presence | undefined {
  if (message.actorType !== "agent") return undefined;
  const agent = message.actor;
  if (agent === undefined) return "unknown";
  if (source.removed.has(agent)) return "offline";
  const connection = connectionOf(source, agent);
  if (connection) {
    const grant = grantState(connection, now);
    if (grant === "expired" || grant === "revoked") return "offline";
  }
  const fallback = history?.presence?.get(agent) ?? (agent === room.agent ? room.presence : "unknown");
  return agentPresence(connection, fallback, now);
}

/** How many UTF-16 code units of a replied message a draft keeps. */
export const REPLY_PREVIEW_UNITS = 160;

/** What a reply button hands to the draft about the message it answers. */
export function replyTarget(message: TimelineMessage): {
  reply: string;
  replyPreview: { actor: string; text?: string };
} {
  const replyPreview =
    message.text === undefined
      ? { actor: message.actorName }
      : { actor: message.actorName, text: message.text.slice(0, REPLY_PREVIEW_UNITS) };
  return { reply: message.id, replyPreview };
}

const messageDates = new Map<string, Intl.DateTimeFormat>();

/** A message's date in the page locale, medium date and the page's clock; empty when unknown. */
export function formatMessageDate(date: number, locale: string): string {
  if (!Number.isFinite(date)) return "";
  let format = messageDates.get(locale);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, withClock({ dateStyle: "medium", timeStyle: "short" }));
    messageDates.set(locale, format);
  }
  return format.format(date);
}

/** The machine value of a `time` element; empty when the date is unknown. */
export function isoDate(date: number): string {
  return Number.isFinite(date) ? new Date(date).toISOString() : "";
}

const conjunctions = new Map<string, Intl.ListFormat>();

/** Names joined the way the page locale joins a list: "A, B and C". */
export function joinNames(names: readonly string[], locale: string): string {
  let format = conjunctions.get(locale);
  if (!format) {
    format = new Intl.ListFormat(locale, { style: "long", type: "conjunction" });
    conjunctions.set(locale, format);
  }
  return format.format(names);
}

/** The distinct names, in order of first appearance. */
export function distinctNames(names: Iterable<string>): string[] {
  return [...new Set(names)];
}

/**
 * How much message text, from the end a timeline opens at, renders as soon
 * as the timeline shows: more than fills the window there.
 */
export const EAGER_TEXT_UNITS = 6_000;

/** A message this short, with this few dollar signs, renders at once wherever it stands. */
export const LIGHT_TEXT_UNITS = 2_000;
export const LIGHT_TEXT_DOLLARS = 20;

function isLight(row: TimelineMessage): boolean {
  const text = row.text ?? "";
  if (text.length > LIGHT_TEXT_UNITS) return false;
  let dollars = 0;
  for (const character of text) if (character === "$") dollars += 1;
  return dollars <= LIGHT_TEXT_DOLLARS;
}

/**
 * The messages whose bodies render at once: every light message (the
 * messages of an ordinary conversation); from the end the view opens at,
 * messages until their texts together pass `EAGER_TEXT_UNITS` (the one
 * that passes it included: the window shows part of it); and always the
 * newest, where new messages arrive. The others render when they come near
 * the visible band.
 */
export function eagerRows(rows: readonly TimelineMessage[], opensAt: "start" | "end"): ReadonlySet<string> {
  const eager = new Set<string>();
  for (const row of rows) if (isLight(row)) eager.add(row.id);
  const newest = rows.at(-1);
  if (newest !== undefined) eager.add(newest.id);
  let units = 0;
  for (const row of opensAt === "end" ? [...rows].reverse() : rows) {
    eager.add(row.id);
    units += row.text?.length ?? 0;
    if (units > EAGER_TEXT_UNITS) break;
  }
  return eager;
}
