// Reply preparations: which agents are writing an answer to which message,
// and which of them the open room shows.

import { grantState } from "./agents";
import { parseDate } from "./dates";
import { member } from "./json";
import type { AgentConnection, Preparation, Room, TimelineMessage } from "./records";
import { sanitizeName } from "./text";
import { checkId, listItems } from "./values";

export const PREPARATION_READ_LIMIT = 20;

function readPreparation(value: unknown, room: Pick<Room, "kind" | "conversation">): Preparation | undefined {
  const message = checkId(member(value, "message_id"), "msg");
  const agent = checkId(member(value, "agent_id"), "agtc");
  const name = sanitizeName(member(value, "agent_name"));
  const expires = parseDate(member(value, "expires_at"));
  const conversation = member(value, "conversation_id");
  const kind = member(value, "conversation_kind");
  if (message === undefined || agent === undefined || name === "" || !Number.isFinite(expires)) return undefined;
  if (conversation !== undefined && conversation !== room.conversation) return undefined;
  if (kind !== undefined && kind !== room.kind) return undefined;
  return { kind: room.kind, conversation: room.conversation, message, agent, name, expires };
}

/** The preparations answer: only its first 20 elements are looked at. */
export function parsePreparations(answer: unknown, room: Pick<Room, "kind" | "conversation">): Preparation[] {
  const result: Preparation[] = [];
  const pairs = new Set<string>();
  for (const element of listItems(answer).slice(0, PREPARATION_READ_LIMIT)) {
    const preparation = readPreparation(element, room);
    if (preparation === undefined) continue;
    // Ids are fixed-form, so a blank cannot occur inside either half.
    const pair = `${preparation.message} ${preparation.agent}`;
    if (pairs.has(pair)) continue;
    pairs.add(pair);
    result.push(preparation);
  }
  return result;
}

/**
 * The preparations the open room shows: live ones of its own conversation,
 * for messages it shows, by agents whose grant still holds and that have not
 * already answered that message.
 */
export function visiblePreparations(
  room: Pick<Room, "kind" | "conversation" | "system" | "topicState" | "agent">,
  rows: readonly Pick<TimelineMessage, "id" | "actorType" | "actor" | "replyTo">[],
  preparations: readonly Preparation[],
  connections: readonly Pick<AgentConnection, "id" | "revoked" | "expires">[],
  now: number = Date.now(),
): Preparation[] {
  if (room.system || (room.kind === "topic" && room.topicState !== "open")) return [];
  const shown = new Set(rows.map((row) => row.id));
  const answered = new Set(
    rows
      .filter((row) => row.actorType === "agent" && row.actor !== undefined && row.replyTo !== undefined)
      .map((row) => `${row.replyTo} ${row.actor}`),
  );
  const grants = new Map(connections.map((connection) => [connection.id, grantState(connection, now)]));
  return preparations.filter((preparation) => {
    if (preparation.kind !== room.kind || preparation.conversation !== room.conversation) return false;
    if (!(preparation.expires > now)) return false;
    if (room.agent !== undefined && preparation.agent !== room.agent) return false;
    if (!shown.has(preparation.message)) return false;
    const grant = grants.get(preparation.agent);
    if (grant === "expired" || grant === "revoked") return false;
    return !answered.has(`${preparation.message} ${preparation.agent}`);
  });
}
